"""Every way a send can fail reaches the host as a result and a German error text, never as a crash or a hang."""
import re
import time

import pytest

from harness.host import MailServerParamsSend, make_record
from harness.ports import free_port
from harness.smtp_server import SilentServer, content_record, send_record, silent_server, smtp_server  # noqa: F401


@pytest.mark.parametrize("fault, refuse, kind, detail", [
    ("greet421", (), "SmtpTerminatedException", "421 4.3.2 Dienst nicht verfuegbar"),
    ("drop_data", (), "SmtpTerminatedException", "hat die Verbindung beendet"),
    # The refusal of the last recipient is not the answer to DATA.
    ("drop_at_data", ("weg@example.org",), "SmtpTerminatedException", "hat die Verbindung beendet"),
])
def test_server_ending_the_connection(varnok, smtp_server, fault, refuse, kind, detail):
    server = smtp_server(fault=fault, refuse=refuse)
    ok, err = varnok.send_mail(send_record(server), content_record(To="da@example.org; weg@example.org"))
    assert ok == 0
    assert err.startswith(kind + "\r\n") and detail in err
    assert server.messages == []


def test_server_error_after_data_gives_its_reply(varnok, smtp_server):
    server = smtp_server(fault="reject_data")
    assert varnok.send_mail(send_record(server), content_record()) == (0, "554 5.6.0 Nachricht abgelehnt")


@pytest.mark.parametrize("server_name, port", [
    pytest.param("127.0.0.1", None, id="refused-connection"),
    pytest.param("varnok-test.invalid", 25, id="unknown-host"),
    pytest.param("   ", 25, id="blank-name"),
    pytest.param("127.0.0.1/pfad?x", 25, id="name-with-url-parts"),
])
def test_socket_failures(varnok, server_name, port):
    record = make_record(MailServerParamsSend, Server=server_name, Port=port or free_port())
    ok, err = varnok.send_mail(record, content_record())
    assert ok == 0
    assert err.startswith("SocketException\r\n")


def test_silent_server_times_out(varnok, silent_server):
    started = time.monotonic()
    record = make_record(MailServerParamsSend, Server="127.0.0.1", Port=silent_server.port)
    ok, err = varnok.send_mail(record, content_record())
    assert time.monotonic() - started < 30  # came back at all; the time-out itself is 6 s without progress
    assert ok == 0
    assert err.startswith("SocketException\r\n") and "Zeitüberschreitung" in err


def test_server_falling_silent_after_the_data_gets_no_goodbye(varnok):
    server = SilentServer(falls_silent_at=".").start()
    try:
        ok, err = varnok.send_mail(send_record(server), content_record())
    finally:
        server.stop()
    assert ok == 0
    assert err.startswith("SocketException\r\n") and "Zeitüberschreitung" in err
    # A QUIT would only wait out the time-out a second time.
    assert "QUIT" not in server.after_silence


@pytest.mark.parametrize("server, content, expected", [
    (None, None, "DoSendMail: MailServerParamsSend ist null"),
    (None, {}, "DoSendMail: MailServerParamsSend ist null"),
    (dict(Server=""), None, "DoSendMail: MailServer ist nicht angegeben"),
    (dict(Port=25), {}, "DoSendMail: MailServer ist nicht angegeben"),
    (dict(Server="   "), None, "DoSendMail: MailContentInfo ist null"),
])
def test_input_checks_in_their_order(varnok, trace, server, content, expected):
    server_record = make_record(MailServerParamsSend, **server) if server is not None else None
    content_rec = content_record(**content) if content is not None else None
    assert varnok.send_mail(server_record, content_rec) == (0, expected)
    traced = trace.text()
    # Both records traced first, absent or not; no client, so no transcript.
    record_traces = traced.split("DoSendMail [Eingabe]: ")[1:]
    assert len(record_traces) == 2
    assert [t.startswith("<null>") for t in record_traces] == [server is None, content is None]
    assert not re.search(r"\.cpp:\d+ DoSendMail: ", traced)


def test_mail_without_recipients_fails_clearly(varnok, smtp_server):
    server = smtp_server()
    ok, err = varnok.send_mail(send_record(server), content_record(To=None))
    assert ok == 0 and err.startswith("MailException\r\n") and "Empfänger" in err
    assert server.messages == []


def test_ews_port_without_ews_support_fails_cleanly(varnok):
    record = make_record(MailServerParamsSend, Server="127.0.0.1", Port=777)
    ok, err = varnok.send_mail(record, content_record())
    assert ok == 0 and err
