"""The bounds on what a server sends hold on a pipelined POP3 session too: a server that offers PIPELINING
and then sends an endless header, an endless listing or a trickle ends the collection with the same German text
naming the bound as one command at a time does, one that sends lines that are no reply with the same text that
it is out of step, and nothing is deleted."""
import pytest

from harness import bounded_call
from harness.hostile_server import HostileServer

POP3 = 0
FETCH_FAILED = "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n"
SOCKET_FAILURE = "GetAllInfoMailSubjects: Socket Fehler\r\n\r\n: "
CALL_SECONDS = 50


def capa_with_pipelining(d, _):
    d.send(b"+OK\r\nSASL PLAIN\r\nUSER\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n")


@pytest.mark.parametrize("mode, text", [
    ("endless-top", FETCH_FAILED + "Die Antwort des POP3-Servers 127.0.0.1 ist zu groß: mehr als 8 MiB für einen "
                                   "Nachrichtenkopf; die Verbindung wurde beendet"),
    ("endless-list", FETCH_FAILED + "Die Antwort des POP3-Servers 127.0.0.1 ist zu groß: mehr als 16 MiB für die "
                                    "Liste der Nachrichten; die Verbindung wurde beendet"),
    ("flood-lines", FETCH_FAILED + "Der POP3-Server 127.0.0.1 antwortet außer der Reihe: für die Liste der "
                                   "Nachrichten kam „Dies ist keine Antwort, nur eine Zeile.“, wo die Statuszeile (+OK "
                                   "oder -ERR) stehen muss; die Verbindung wurde beendet"),
    ("trickle", SOCKET_FAILURE + "Zeitüberschreitung beim POP3-Server 127.0.0.1: die Antwort für einen "
                                 "Nachrichtenkopf kommt mit weniger als 1 KiB/s (gemessen über 6 s); die Verbindung "
                                 "wurde beendet"),
])
def test_a_hostile_reply_to_a_pipelined_session_ends_at_its_bound(mode, text):
    with HostileServer("pop3", mode, rate=4) as server:
        server.handlers["CAPA"] = capa_with_pipelining
        result = bounded_call.collect("127.0.0.1", server.port, POP3, CALL_SECONDS)

    assert (result.count, result.subjects, result.err) == (-1, [], text)
    assert not [c for c in server.commands if c.upper().startswith(("DELE", "QUIT"))]
