"""A forwarded info mail whose raw body holds bare LFs or bare CRs goes out with every line end as CR LF (the CRs
just before a LF with it), and dot-stuffed after each of them: a next hop that ends lines (and so the data) at a bare LF or CR reads one
message and no command of the mail's own. Sources: a real Dovecot (IMAP and POP3) and the fake EWS; sinks:
aiosmtpd and a server that takes "\\n.\\n" or "\\r.\\r" as the end of the data."""
import email
import email.policy
import re
import secrets
from types import SimpleNamespace

import pytest

from harness.dovecot import _mail_owner, dovecot, mailbox  # noqa: F401  (fixtures)
from harness.fake_ews import FakeEws
from harness.host import MailServerParamsGet, make_record
from harness.smtp_server import send_record, smtp_server  # noqa: F401  (fixtures)
from harness.smtp_wire import WireSmtp

FORWARD_TO = "weiter@example.test"
HEADER = (b"From: Absender <absender@example.test>\r\nTo: Postfach <demo@example.test>\r\n"
          b"Subject: Bericht id: 7\r\nMessage-ID: <schmuggel@example.test>\r\nMIME-Version: 1.0\r\n"
          b"Content-Type: text/plain; charset=utf-8\r\n\r\n")
# Each form a server may read as the end of the data, followed by the commands of a mail of its own.
SMUGGLED = [
    b"Anfang\n.\nMAIL FROM:<boese@example.test>\nRCPT TO:<opfer@example.test>\nDATA\nGeschmuggelt\n.\n",
    b"Mitte\r.\rMAIL FROM:<boese-cr@example.test>\rRCPT TO:<opfer@example.test>\rDATA\rGeschmuggelt\r.\r",
    b"Misch\r\n.\nMAIL FROM:<boese-misch@example.test>\r\n",
    b"Misch\n.\r\nMAIL FROM:<boese-misch2@example.test>\r\n",
    b"..zwei Punkte\n.ein Punkt\r\n",
    b"Doppelt\r\r\n.\r\r\nMAIL FROM:<boese-doppelt@example.test>\r\n",
]
RAW = HEADER + b"".join(SMUGGLED)
# CRs that end the data: a POP3 server ends the message with a line end of its own after them, EWS hands them
# on as they are. Each is a line end of its own.
CRS_AT_THE_END = {"one-cr": RAW + b"Ende ohne Zeilenende\r", "two-crs": RAW + b"Ende ohne Zeilenende\r\r"}


def whole_lines(raw):
    """Every LF with the CRs just before it, and every other CR, as CR LF."""
    return re.sub(rb"\r*\n|\r", b"\r\n", raw)


def assert_one_whole_message(raw, received, commands=None):
    assert received == [whole_lines(raw)]
    message = email.message_from_bytes(received[0], policy=email.policy.default)
    assert message["Subject"] == "Bericht id: 7"
    assert "MAIL FROM:<boese@example.test>" in message.get_content()
    if commands is not None:
        # The envelope of the forward and nothing after its data.
        assert [c.split(":")[0] for c in commands[1:]] == ["MAIL FROM", "RCPT TO", "DATA"]
        assert not [c for c in commands if "boese" in c]


@pytest.fixture(params=["aiosmtpd", "lax"])
def sink(request, smtp_server):
    """Where the forward goes, and how to read what it took: (port, received(), commands())."""
    if request.param == "aiosmtpd":
        server = smtp_server()
        yield server.port, lambda: [m.data for m in server.messages], lambda: None
        return
    with WireSmtp(lax=True) as server:
        yield server.port, lambda: server.messages, lambda: server.commands


@pytest.mark.parametrize("protocol", [1, 0], ids=["imap", "pop3"])
def test_a_forward_from_dovecot_goes_out_with_whole_line_ends(varnok, dovecot, mailbox, sink, protocol):
    port, received, commands = sink
    mailbox.deliver(RAW)
    get = make_record(MailServerParamsGet, Server="127.0.0.1", User=mailbox.name, Password=mailbox.password,
                      Port=dovecot.imap if protocol == 1 else dovecot.pop3, Protocol=protocol, UseSSL=False,
                      AuthType=0)

    result = varnok.info_mail_subjects(get, send_record(SimpleNamespace(port=port)), 0, True, FORWARD_TO)

    assert result == (1, ["Bericht id: 7"], "")
    assert_one_whole_message(RAW, received(), commands())
    assert mailbox.messages() == []


@pytest.mark.parametrize("ending", CRS_AT_THE_END)
def test_a_forward_from_ews_goes_out_with_whole_line_ends(varnok, pki, sink, ending):
    port, received, commands = sink
    raw = CRS_AT_THE_END[ending]
    user = "ews-nutzer"
    with FakeEws(pki["cert"], pki["key"], user, "Ews-" + secrets.token_hex(6)) as ews:
        ews.deliver(raw)
        get = make_record(MailServerParamsGet, Server=ews.url, User=user, Password=ews.password, Port=777,
                          Protocol=0, UseSSL=True, AuthType=0)

        result = varnok.info_mail_subjects(get, send_record(SimpleNamespace(port=port)), 0, True, FORWARD_TO)

        assert result == (1, ["Bericht id: 7"], "")
        assert ews.mailbox == []
    assert_one_whole_message(raw, received(), commands())


def test_a_last_piece_of_data_that_is_a_line_end_alone_gets_no_empty_line_after_it(varnok, pki, smtp_server):
    # The data goes out in pieces of 512 KiB: this message's last piece is its final CR LF alone.
    piece = 512 * 1024
    filler = HEADER + b"".join(b"Zeile %06d mit Fuelltext\r\n" % n for n in range(piece // 26))
    raw = filler[:piece - 1] + b"x" + b"\r\n"
    assert len(raw) == piece + 2
    server = smtp_server()
    user = "ews-nutzer"
    with FakeEws(pki["cert"], pki["key"], user, "Ews-" + secrets.token_hex(6)) as ews:
        ews.deliver(raw)
        get = make_record(MailServerParamsGet, Server=ews.url, User=user, Password=ews.password, Port=777,
                          Protocol=0, UseSSL=True, AuthType=0)
        assert varnok.info_mail_subjects(get, send_record(server), 0, True, FORWARD_TO) == (1, ["Bericht id: 7"], "")
    assert [m.data for m in server.messages] == [raw]
