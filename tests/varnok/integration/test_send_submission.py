"""Sending, checking and forwarding through submission servers configured as providers configure theirs:
Postfix (logins through Dovecot) and Exim, senders tied to logins, a fully qualified HELO name required and
no SMTPUTF8. What arrived behind the server, and what the server logged, is the evidence."""
import os
import shutil
import subprocess
import time
import uuid

import pytest
from aiosmtpd.controller import Controller

from harness.host import MailServerParamsGet, failed_check_sections, make_record
from harness.ports import free_port
from harness.exim import exim_submission  # noqa: F401
from harness.postfix import ADDRESS_USER, FOREIGN_SENDER, NAME_USER, submission, submission_early  # noqa: F401
from harness.smtp_server import content_record

CLI = os.environ.get("VARNOK_CLI", os.path.join(os.environ.get("VARNOK_BUILD_DIR", "../../../build/default"),
                                                "tools", "varnok"))
FORWARD_TO = "ziel@example.org"


def unique(subject):
    return f"{subject} {uuid.uuid4().hex[:8]}"


@pytest.fixture(params=["postfix", "exim"])
def server(request):
    """Each maker's submission server in turn."""
    return request.getfixturevalue("submission" if request.param == "postfix" else "exim_submission")


def seeded_info_mail(server):
    """A mailbox holding one info mail from an address that no login owns; its subject and raw bytes."""
    box = server.dovecot.add_user()
    subject = unique("Lagerbericht") + " id:4711"
    raw = (f"From: Chef <{FOREIGN_SENDER}>\r\nTo: team@example.test\r\nSubject: {subject}\r\n"
           f"Message-ID: <{uuid.uuid4().hex}@example.test>\r\nDate: Thu, 24 Dec 2026 10:00:00 +0000\r\n"
           f"\r\nDer Bericht.\r\n").encode()
    box.deliver(raw)
    receive = make_record(MailServerParamsGet, Server="127.0.0.1", User=box.name, Password=box.password,
                          Port=server.dovecot.pop3, Protocol=0, UseSSL=False, AuthType=0)
    return receive, subject, raw


# --- forwards: the envelope sender ------------------------------------------------------------------------

@pytest.mark.parametrize("user, envelope_sender", [
    pytest.param(ADDRESS_USER, ADDRESS_USER, id="login-name-is-an-address"),
    pytest.param(NAME_USER, "<>", id="login-name-is-no-address"),
    pytest.param(None, "<>", id="no-login"),
])
def test_forward_goes_from_the_login_address_or_the_null_sender(varnok, server, user, envelope_sender):
    receive, subject, raw = seeded_info_mail(server)

    count, subjects, err = varnok.info_mail_subjects(receive, server.record(user), 0, True, FORWARD_TO)

    assert (count, subjects, err) == (1, [subject], "")
    received = server.arrived(subject)
    assert (received.mail_from, received.rcpt_tos) == (envelope_sender, [FORWARD_TO])
    # Unchanged behind the line Postfix puts on top.
    assert received.data.endswith(raw)
    assert received.message["From"] == f"Chef <{FOREIGN_SENDER}>"


@pytest.mark.parametrize("name", ["submission", "submission_early", "exim_submission"])
def test_a_refused_sender_is_told_as_the_senders_refusal(varnok, request, name):
    """Postfix refuses a sender late (at RCPT TO) or at MAIL FROM; Exim here at MAIL FROM."""
    server = request.getfixturevalue(name)

    ok, err = varnok.send_mail(server.record(ADDRESS_USER), content_record(From=FOREIGN_SENDER, Subject="Absender"))

    assert ok == 0
    assert err == (f"Der Server 127.0.0.1:{server.port} hat den Absender <{FOREIGN_SENDER}> abgelehnt: "
                   + server.sender_refusal(FOREIGN_SENDER, ADDRESS_USER))


def test_the_owned_sender_goes_through(varnok, server):
    subject = unique("Eigener Absender")
    ok, err = varnok.send_mail(server.record(ADDRESS_USER), content_record(From=ADDRESS_USER, Subject=subject))
    assert (ok, err) == (1, "")
    assert server.arrived(subject).mail_from == ADDRESS_USER


# --- the EHLO name ----------------------------------------------------------------------------------------

def _can_set_host_name():
    unshare = shutil.which("unshare")
    return unshare and subprocess.run([unshare, "-u", "hostname", "probe.example.test"],
                                      capture_output=True).returncode == 0


@pytest.mark.skipif(not _can_set_host_name(), reason="needs unshare -u (a host name of its own) as root")
@pytest.mark.parametrize("host_name, greeting", [
    pytest.param("varnok-host.example.test", "varnok-host.example.test", id="fully-qualified"),
    pytest.param("varnok-bare", "[127.0.0.1]", id="bare-name-gives-the-address-literal"),
])
def test_greets_with_the_full_host_name_or_the_local_address_literal(server, host_name, greeting):
    subject = unique("Begruessung")
    # The command-line host in a UTS namespace of its own: the system's host name stays as it is.
    result = subprocess.run(
        ["unshare", "-u", "sh", "-c", 'hostname "$1" && shift && exec "$@"', "sh", host_name, CLI, "send",
         "--server", "127.0.0.1", "--port", str(server.port), "--from", "a@example.org",
         "--to", "b@example.org", "--subject", subject, "--text", "Hallo"],
        capture_output=True, timeout=60)
    assert (result.returncode, result.stdout) == (0, b"gesendet\n"), result.stdout + result.stderr
    assert server.greeting_of(server.arrived(subject).message) == greeting


# --- international addresses ------------------------------------------------------------------------------

def test_domains_go_out_in_their_ascii_form(varnok, server):
    subject = unique("IDNA")
    ok, err = varnok.send_mail(server.record(),
                               content_record(From="absender@müller.example", To="anna@bücher.example",
                                              Subject=subject))
    assert (ok, err) == (1, "")
    received = server.arrived(subject)
    assert received.mail_from == "absender@" + "müller.example".encode("idna").decode()
    assert received.rcpt_tos == ["anna@xn--bcher-kva.example"]


@pytest.mark.parametrize("field", ["To", "From"])
def test_a_local_part_outside_ascii_stops_the_send_before_the_mail_goes_out(varnok, server, field):
    offset = server.log_offset()
    ok, err = varnok.send_mail(server.record(), content_record(**{field: "jörg@example.test"}))

    assert ok == 0
    assert "Die Adresse jörg@example.test enthält vor dem @ Zeichen außerhalb von ASCII" in err
    assert f"der Server 127.0.0.1:{server.port} bietet kein SMTPUTF8 an" in err
    assert server.session_ends(offset) == "quit"
    if server.name == "postfix":
        # Greeted and said goodbye, no MAIL FROM: nothing of the mail reached the server.
        line = server.session_summary(offset)
        assert "ehlo=1" in line and "mail=" not in line, line


class _Keeper:
    def __init__(self):
        self.envelopes = []

    async def handle_DATA(self, server, session, envelope):
        self.envelopes.append(envelope)
        return "250 OK"


def test_a_server_with_smtputf8_takes_the_local_part_as_it_is(varnok):
    keeper = _Keeper()
    controller = Controller(keeper, hostname="127.0.0.1", port=free_port(), enable_SMTPUTF8=True)
    controller.start()
    try:
        from harness.host import MailServerParamsSend
        record = make_record(MailServerParamsSend, Server="127.0.0.1", Port=controller.port, UseSSL=False,
                             UseAuthentication=False)
        ok, err = varnok.send_mail(record, content_record(To="jörg@bücher.example"))
    finally:
        controller.stop()
    assert (ok, err) == (1, "")
    [envelope] = keeper.envelopes
    assert envelope.smtp_utf8
    assert envelope.rcpt_tos == ["jörg@xn--bcher-kva.example"]


# --- goodbye after a refused login ------------------------------------------------------------------------

@pytest.mark.parametrize("operation, ssl, goodbye", [
    pytest.param("send", False, True, id="send"),
    pytest.param("send", True, True, id="send-starttls"),
    pytest.param("check", False, True, id="check"),
    pytest.param("check", True, True, id="check-starttls"),
    pytest.param("forward", False, False, id="forward-closes-without-quit"),
])
def test_a_refused_login_ends_with_quit_except_in_a_forward(varnok, server, operation, ssl, goodbye):
    record = server.record(ADDRESS_USER, password="falsch", ssl=ssl)
    if operation == "forward":
        receive, subject, _ = seeded_info_mail(server)
    offset = server.log_offset()

    if operation == "send":
        ok, err = varnok.send_mail(record, content_record())
        assert ok == 0 and err.startswith("535 ")
    elif operation == "check":
        ok, err = varnok.check_send(record)
        assert ok == 0 and err.startswith("535 ")
        # The goodbye stands in the conversation the check explains itself with.
        *_, quit, bye = failed_check_sections(err)[2].splitlines()
        assert quit == "QUIT" and bye.startswith("221 "), err
    else:
        count, subjects, err = varnok.info_mail_subjects(receive, record, 0, True, FORWARD_TO)
        assert (count, subjects) == (1, [subject]) and err.startswith("Fehler beim Weiterleiten der Email\r\n")

    assert server.session_ends(offset) == ("quit" if goodbye else "lost")
    if server.name == "postfix":
        assert "auth=0/1" in server.session_summary(offset)
