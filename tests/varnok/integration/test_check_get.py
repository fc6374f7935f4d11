"""The receive check through its export, against a real Dovecot."""
import base64
import ctypes
import re
import time

import pytest

from harness.dovecot import dovecot, dovecot_rogue, dovecot_without_tls, mailbox  # noqa: F401 (fixtures)
from harness.host import MailServerParamsGet, make_record
from harness.ports import free_port
from harness.smtp_server import silent_server  # noqa: F401 (fixture: accepts and never answers)

POP3, IMAP4, EWS = 0, 1, 2
PLAIN, CRAM_MD5 = 0, 1


def record(box=None, **fields):
    values = dict(Server="127.0.0.1", User=box.name if box else None, Password=box.password if box else None,
                  Port=0, Protocol=POP3, UseSSL=False, AuthType=PLAIN)
    values.update(fields)
    return make_record(MailServerParamsGet, **values)


def listening_port(server, protocol, mode):
    if mode == "implicit":
        if server.imaps_default is None:
            pytest.skip("ports 993/995 are taken on this machine")
        return 0
    return server.pop3 if protocol == POP3 else server.imap


def password_forms(user, password):
    """Every form in which a login puts the password on the wire."""
    return [password, base64.b64encode(password.encode()).decode(),
            base64.b64encode(f"\0{user}\0{password}".encode()).decode()]


def assert_completed(text, reason, summary_lines, conversation):
    head, sep, rest = text.partition("\r\n\r\nAktuelle Parameter:\r\n")
    assert sep, text
    assert reason in head, text
    for line in summary_lines:
        assert line in rest.split("\r\n"), (line, text)
    assert "Passwort: ********" in rest
    assert text.count("Kommunikation:") == (1 if conversation else 0), text


@pytest.mark.parametrize("protocol", [POP3, IMAP4])
@pytest.mark.parametrize("mode,auth", [("plain", PLAIN), ("plain", CRAM_MD5), ("starttls", PLAIN),
                                       ("starttls", CRAM_MD5), ("implicit", PLAIN)])
def test_settings_that_work_pass(varnok, dovecot, mailbox, trace, protocol, mode, auth):
    mailbox.deliver(b"Subject: bleibt liegen\r\n\r\nText\r\n")
    ok, text = varnok.check_get(record(mailbox, Port=listening_port(dovecot, protocol, mode), Protocol=protocol,
                                       UseSSL=mode != "plain", AuthType=auth))
    assert (ok, text) == (1, "")
    assert len(mailbox.messages()) == 1  # a check reads and deletes nothing
    log = trace.text()
    assert "CheckConnectGet" in log and mailbox.name in log
    assert not any(form in log for form in password_forms(mailbox.name, mailbox.password))


@pytest.mark.parametrize("protocol,refusal", [(POP3, "-ERR"), (IMAP4, "NO")])
def test_wrong_password_explains_itself_without_the_password(varnok, dovecot, mailbox, trace, protocol, refusal):
    wrong = "Falsch-" + mailbox.password
    ok, text = varnok.check_get(record(mailbox, Password=wrong, Port=listening_port(dovecot, protocol, "plain"),
                                       Protocol=protocol))
    assert ok == 0
    name = "POP3" if protocol == POP3 else "IMAP4"
    assert_completed(text, "MailServerException", [f"Benutzer: {mailbox.name}", f"Protokoll: {name}",
                                                   "Verschlüsselte Verbindung: False", "Verschlüsselungstyp: PLAIN"],
                     conversation=True)
    conversation = text.split("Kommunikation:\r\n", 1)[1]
    assert refusal in text.split("\r\n\r\nAktuelle Parameter:")[0]
    assert "AUTH" in conversation and "********" in conversation
    for form in password_forms(mailbox.name, wrong):
        assert form not in text
        assert form not in trace.text()


@pytest.mark.parametrize("server,port", [("nohost.invalid", 110), ("127.0.0.1", None)])
def test_nothing_exchanged_gives_the_client_log_or_no_conversation(varnok, server, port):
    ok, text = varnok.check_get(record(Server=server, User="u", Password="Geheim-1", Port=port or free_port()))
    assert ok == 0
    reason = text.split("\r\n\r\nAktuelle Parameter:")[0]
    assert reason.startswith("SocketException\r\n")
    assert text.count("Kommunikation:") <= 1
    if "Kommunikation:" in text:
        # Nothing was captured: the client's own log stands in, and it tells what happened.
        log = text.split("Kommunikation:\r\n", 1)[1]
        assert server in log and "> " not in log


@pytest.mark.parametrize("protocol", [POP3, IMAP4])
def test_a_server_that_never_answers_ends_with_the_time_out(varnok, silent_server, protocol):
    started = time.monotonic()
    ok, text = varnok.check_get(record(User="u", Password="Geheim-1", Port=silent_server.port, Protocol=protocol))
    assert time.monotonic() - started < 120  # came back at all
    assert ok == 0
    assert text.startswith("SocketException\r\n") and "Zeitüberschreitung" in text


@pytest.mark.parametrize("protocol", [POP3, IMAP4])
def test_encryption_asked_of_a_server_without_starttls_fails_before_any_login(varnok, dovecot_without_tls,
                                                                            protocol):
    box = dovecot_without_tls.add_user()
    port = dovecot_without_tls.pop3 if protocol == POP3 else dovecot_without_tls.imap
    ok, text = varnok.check_get(record(box, Port=port, Protocol=protocol, UseSSL=True))
    assert ok == 0
    assert "SocketException" in text and "STARTTLS" in text
    conversation = text.split("Kommunikation:\r\n", 1)[1]
    login = re.compile(r"^(USER |PASS |AUTH |A\d+ (LOGIN|AUTHENTICATE) )")
    assert not [line for line in conversation.split("\r\n") if login.match(line)], conversation
    assert box.password not in text
    assert f"user=<{box.name}>" not in dovecot_without_tls.log_text()


@pytest.mark.parametrize("protocol", [POP3, IMAP4])
def test_a_certificate_the_ca_did_not_sign_fails(varnok, dovecot_rogue, protocol):
    box = dovecot_rogue.add_user()
    port = dovecot_rogue.pop3 if protocol == POP3 else dovecot_rogue.imap
    ok, text = varnok.check_get(record(box, Port=port, Protocol=protocol, UseSSL=True))
    assert ok == 0
    assert text.startswith("SocketException\r\n")
    assert box.password not in text


def test_port_777_is_checked_as_ews_and_the_host_record_stays(varnok, dovecot, mailbox):
    host_record = record(mailbox, Port=777, Protocol=POP3)
    ok, text = varnok.check_get(host_record)
    assert ok == 0
    assert_completed(text, "Exception", ["Port: 0", "Protokoll: ExchangeEWS"], conversation="Kommunikation" in text)
    assert (host_record.Port, host_record.Protocol) == (777, POP3)


def test_unknown_protocol_fails_clearly(varnok, dovecot, mailbox):
    ok, text = varnok.check_get(record(mailbox, Port=dovecot.pop3, Protocol=5, AuthType=-1))
    assert ok == 0
    assert_completed(text, "Protokoll", ["Protokoll: Wrong Value: 5", "Verschlüsselungstyp: Wrong Value: -1"],
                     conversation=False)


def test_absent_record_gives_the_bare_text_and_is_traced_before_the_test(varnok, trace):
    ok, text = varnok.check_get(None)
    assert (ok, text) == (0, "CheckConnectGet: MailServerParamsGet ist null")
    # The absent record is traced as the check's first step; the export's result line comes after it.
    traced = trace.index(r"^CheckConnectGet\.cpp:\d+ CheckConnectGet \[Eingabe\]: <null>$")
    result = trace.index(r"(?s)CheckMailServerConnectionGet \[Ergebnis, Fehler\]: .*MailServerParamsGet ist null")
    assert traced is not None and result is not None and traced < result, trace.entries()


def test_record_strings_absent_still_complete_the_text(varnok):
    ok, text = varnok.check_get(make_record(MailServerParamsGet, Server=None, User=None, Password=None, Port=0,
                                            Protocol=POP3, UseSSL=False, AuthType=PLAIN))
    assert ok == 0
    assert "\r\n\r\nAktuelle Parameter:\r\nServer: \r\nBenutzer: \r\n" in text


def test_null_error_pointer_is_tolerated(varnok, dovecot, mailbox):
    lib = varnok.lib
    assert lib.CheckMailServerConnectionGet(ctypes.byref(record(mailbox, Port=dovecot.pop3)), None) == 1
