"""A server that trickles its reply: a byte now and then, or just above what looks alive. No collection is held
past about a minute: below 1 KiB/s the reply is cut within two windows of the 6 s stall time-out, above it a
header fetch ends after 20 s (and a second per 64 KiB). A real server's large message still flows: see
test_info_mail.py and the forwarding tests, which move whole messages at full speed."""
import pytest

from harness import bounded_call
from harness.hostile_server import HostileServer

POP3, IMAP = 0, 1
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
    assert not [c for c in server.commands if "DELE" in c or "STORE" in c]


def test_a_header_flowing_just_above_the_floor_ends_at_its_time_bound():
    with HostileServer("pop3", "trickle", rate=4096) as server:
        result = bounded_call.collect("127.0.0.1", server.port, POP3, CALL_SECONDS)

    assert (result.count, result.err) == (-1, SOCKET_FAILURE + "Zeitüberschreitung beim POP3-Server 127.0.0.1: die "
                                          "Antwort für einen Nachrichtenkopf dauert länger als 20 s (und 1 s mehr je "
                                          "64 KiB); die Verbindung wurde beendet")
    assert not [c for c in server.commands if "DELE" in c]


def test_an_ews_answer_trickling_is_cut_off(pki):
    with HostileServer("ews", "trickle", tls=(pki["cert"], pki["key"]), rate=4) as server:
        result = bounded_call.collect(server.url, 777, POP3, CALL_SECONDS)

    assert (result.count, result.err) == (-1, SOCKET_FAILURE + trickle_text(
        f"Exchange-Server {server.url}/EWS/Exchange.asmx", "die Anfrage GetFolder"))
