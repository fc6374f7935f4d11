"""A server that trickles its reply: a byte now and then, or just above what looks alive. No collection is held
past about a minute: below 1 KiB/s the reply is cut within two windows of the 6 s stall time-out, above it a
header fetch ends after 20 s (and a second per 64 KiB). An IMAP server that keeps talking without ever
answering (its untagged "* OK keepalive") is held to the same bounds, fast or slow (a POP3 line that is no reply
is out of step at once: see test_hostile_replies.py). A real
server's large message still flows: see test_info_mail.py and the forwarding tests, which move whole messages at
full speed, and the unit tests of the pace for the time a large reply earns."""
import time

import pytest

from harness import bounded_call
from harness.host import MailServerParamsGet, MailServerParamsSend, make_record
from harness.hostile_mailbox import deletions
from harness.hostile_server import HostileServer
from harness.smtp_server import content_record, smtp_server  # noqa: F401 (fixture)

POP3, IMAP = 0, 1
FETCH_FAILED = "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n"
SOCKET_FAILURE = "GetAllInfoMailSubjects: Socket Fehler\r\n\r\n: "
# Well under a minute, and well over the bounds the texts name, so a loaded machine does not fail the test.
CALL_SECONDS = 50


def trickle_text(server, what):
    return (f"Zeitüberschreitung beim {server}: die Antwort für {what} kommt mit weniger als 1 KiB/s (gemessen über "
            f"6 s); die Verbindung wurde beendet")


@pytest.mark.parametrize("protocol", ["pop3", "imap"])
def test_a_header_trickling_a_few_bytes_a_second_is_cut_off(protocol):
    with HostileServer(protocol, "trickle", rate=4) as server:
        result = bounded_call.collect("127.0.0.1", server.port, POP3 if protocol == "pop3" else IMAP, CALL_SECONDS)

    name = "POP3-Server 127.0.0.1" if protocol == "pop3" else "IMAP-Server 127.0.0.1"
    assert (result.count, result.err) == (-1, SOCKET_FAILURE + trickle_text(name, "einen Nachrichtenkopf"))
    assert not deletions(server.commands)


@pytest.mark.parametrize("protocol", ["pop3", "imap"])
def test_a_message_to_forward_trickling_is_cut_off(varnok, smtp_server, protocol):
    # Over IMAP the message was asked for in a window ahead of its turn: its bounds are a message's, from its turn.
    smtp = smtp_server()
    with HostileServer(protocol, "trickle-messages", rate=4) as server:
        get = make_record(MailServerParamsGet, Server="127.0.0.1", User="u", Password="p", Port=server.port,
                          Protocol=POP3 if protocol == "pop3" else IMAP, UseSSL=False, AuthType=0)
        send = make_record(MailServerParamsSend, Server="127.0.0.1", Port=smtp.port, UseSSL=False,
                           UseAuthentication=False)
        result = varnok.info_mail_subjects(get, send, 0, True, "weiter@example.test")

    name = "POP3-Server 127.0.0.1" if protocol == "pop3" else "IMAP-Server 127.0.0.1"
    assert result == (-1, [], SOCKET_FAILURE + trickle_text(name, "eine Nachricht"))
    assert smtp.messages == []
    assert not deletions(server.commands)


def test_a_header_flowing_just_above_the_floor_ends_at_its_time_bound():
    with HostileServer("pop3", "trickle", rate=4096) as server:
        result = bounded_call.collect("127.0.0.1", server.port, POP3, CALL_SECONDS)

    assert (result.count, result.err) == (-1, SOCKET_FAILURE + "Zeitüberschreitung beim POP3-Server 127.0.0.1: die "
                                          "Antwort für einen Nachrichtenkopf dauert länger als 20 s (und 1 s mehr je "
                                          "64 KiB); die Verbindung wurde beendet")
    assert not deletions(server.commands)


def test_an_ews_answer_trickling_is_cut_off(pki):
    with HostileServer("ews", "trickle", tls=(pki["cert"], pki["key"]), rate=4) as server:
        result = bounded_call.collect(server.url, 777, POP3, CALL_SECONDS)

    assert (result.count, result.err) == (-1, SOCKET_FAILURE + trickle_text(
        f"Exchange-Server {server.url}/EWS/Exchange.asmx", "die Anfrage GetFolder"))


def _too_many_lines(server):
    return (f"Die Antwort des {server}s 127.0.0.1 ist zu groß: mehr als 300 KiB Antwortzeilen für einen "
            "Nachrichtenkopf; die Verbindung wurde beendet")


def _too_long(server):
    return (f"Zeitüberschreitung beim {server} 127.0.0.1: die Antwort für einen Nachrichtenkopf dauert länger als "
            "20 s (und 1 s mehr je 64 KiB); die Verbindung wurde beendet")


@pytest.mark.parametrize("protocol, server", [("imap", "IMAP-Server")])
@pytest.mark.parametrize("rate, expected", [
    pytest.param(None, lambda s: FETCH_FAILED + _too_many_lines(s), id="full-speed"),
    pytest.param(2000, lambda s: SOCKET_FAILURE + _too_long(s), id="2000-bytes-a-second"),
    pytest.param(200, lambda s: SOCKET_FAILURE + trickle_text(s + " 127.0.0.1", "einen Nachrichtenkopf"),
                 id="200-bytes-a-second"),
])
def test_a_server_that_keeps_talking_and_never_answers_is_cut_off(protocol, server, rate, expected):
    # Responses that are no reply ("* OK keepalive" during the header fetch) count toward the header's bounds.
    options = {} if rate is None else {"rate": rate}
    with HostileServer(protocol, "keepalive", **options) as hostile:
        result = bounded_call.collect("127.0.0.1", hostile.port, POP3 if protocol == "pop3" else IMAP, CALL_SECONDS)

    assert (result.count, result.subjects, result.err) == (-1, [], expected(server))
    assert not deletions(hostile.commands)


@pytest.mark.parametrize("rate", [None, 2000], ids=["full-speed", "2000-bytes-a-second"])
def test_an_smtp_reply_continued_for_ever_ends_the_send(varnok, rate):
    options = {} if rate is None else {"rate": rate}
    with HostileServer("smtp", "keepalive", **options) as hostile:
        record = make_record(MailServerParamsSend, Server="127.0.0.1", Port=hostile.port, UseSSL=False,
                             UseAuthentication=False)
        started = time.monotonic()
        ok, err = varnok.send_mail(record, content_record())

    # libcurl bounds its reply lines and waits for a whole reply no longer than the 6 s time-out.
    assert time.monotonic() - started < CALL_SECONDS
    assert ok == 0 and err
    assert not [c for c in hostile.commands if c.startswith(("MAIL", "RCPT", "DATA"))]
