"""A server that never ends its reply: a POP3 listing or header, an IMAP literal announced as {99999999999}, an
EWS answer in chunks, or reply lines that never end the reply. Each collection ends at once with a German text
naming the bound, the process's memory stays far below what the endless reply would have taken (gigabytes in
seconds before), and nothing in the mailbox is deleted."""
import pytest

from harness import bounded_call
from harness.hostile_server import HostileServer

POP3, IMAP = 0, 1
FETCH_FAILED = "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n"
OTHER_FAILURE = "GetAllInfoMailSubjects: Fehler:\r\n\r\n"
# Far above every bound (16 MiB at most for these replies, and a copy in the conversation), far below the
# gigabytes an unbounded reply reached; the sanitizers' bookkeeping fits in between.
MEMORY_GROWTH_MIB = 256
CALL_SECONDS = 45


@pytest.mark.parametrize("protocol, mode, text", [
    ("pop3", "endless-list", "Die Antwort des POP3-Servers 127.0.0.1 ist zu groß: mehr als 16 MiB für die Liste "
                             "der Nachrichten; die Verbindung wurde beendet"),
    ("pop3", "endless-top", "Die Antwort des POP3-Servers 127.0.0.1 ist zu groß: mehr als 8 MiB für einen "
                            "Nachrichtenkopf; die Verbindung wurde beendet"),
    ("imap", "endless-literal", "Die Antwort des IMAP-Servers 127.0.0.1 ist zu groß: mehr als 8 MiB für einen "
                                "Nachrichtenkopf; die Verbindung wurde beendet"),
    # libcurl's own bound on reply lines, with our text.
    ("pop3", "flood-lines", "Die Antwort des POP3-Servers 127.0.0.1 ist zu groß: mehr als 300 KiB Antwortzeilen "
                            "für die Liste der Nachrichten; die Verbindung wurde beendet"),
    # The IMAP listing is an untagged line itself: its lines have the listing's whole bound.
    ("imap", "flood-lines", "Die Antwort des IMAP-Servers 127.0.0.1 ist zu groß: mehr als 16 MiB für die Liste "
                            "der Nachrichten; die Verbindung wurde beendet"),
])
def test_an_endless_mailbox_reply_fails_within_its_bound(protocol, mode, text):
    with HostileServer(protocol, mode) as server:
        result = bounded_call.collect("127.0.0.1", server.port, POP3 if protocol == "pop3" else IMAP, CALL_SECONDS)

    assert (result.count, result.subjects, result.err) == (-1, [], FETCH_FAILED + text)
    assert result.peak_growth_mib < MEMORY_GROWTH_MIB
    assert not [c for c in server.commands if "DELE" in c or "STORE" in c]


def test_an_endless_ews_answer_fails_within_its_bound(pki):
    with HostileServer("ews", "endless-chunks", tls=(pki["cert"], pki["key"])) as server:
        result = bounded_call.collect(server.url, 777, POP3, CALL_SECONDS)

    assert (result.count, result.err) == (-1, OTHER_FAILURE + f"Die Antwort des Exchange-Servers {server.url}/EWS/"
                                          "Exchange.asmx ist zu groß: mehr als 32 MiB für die Anfrage GetFolder; "
                                          "die Verbindung wurde beendet")
    assert result.peak_growth_mib < MEMORY_GROWTH_MIB
