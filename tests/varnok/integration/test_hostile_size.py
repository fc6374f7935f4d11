"""A server that never ends its reply: a POP3 listing or header, an IMAP literal announced as {99999999999}, an
EWS answer in chunks, a reply line without a line feed, or reply lines that never end the reply. Each collection
ends at once with a German text naming the bound, the process's memory stays far below what the endless reply
would have taken (gigabytes in seconds before), and nothing in the mailbox is deleted. Headers read ahead of
their turn are bounded together as well, though each is below a header's bound."""
import pytest

from harness import bounded_call
from harness.host import MailServerParamsGet, MailServerParamsSend, make_record
from harness.hostile_mailbox import deletions
from harness.hostile_server import FILLER_LINE, HostileServer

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
    # A reply line without any line feed counts against the reply as it grows.
    ("pop3", "endless-line", "Die Antwort des POP3-Servers 127.0.0.1 ist zu groß: mehr als 8 MiB für einen "
                             "Nachrichtenkopf; die Verbindung wurde beendet"),
    ("imap", "endless-line", "Die Antwort des IMAP-Servers 127.0.0.1 ist zu groß: mehr als 8 MiB für einen "
                             "Nachrichtenkopf; die Verbindung wurde beendet"),
    # A POP3 line that is no status where one is due ends the reply at once: the server is out of step.
    ("pop3", "flood-lines", "Der POP3-Server 127.0.0.1 antwortet außer der Reihe: für die Liste der Nachrichten kam "
                            "„Dies ist keine Antwort, nur eine Zeile.“, wo die Statuszeile (+OK oder -ERR) stehen "
                            "muss; die Verbindung wurde beendet"),
    # The IMAP listing is an untagged line itself: its lines have the listing's whole bound.
    ("imap", "flood-lines", "Die Antwort des IMAP-Servers 127.0.0.1 ist zu groß: mehr als 16 MiB für die Liste "
                            "der Nachrichten; die Verbindung wurde beendet"),
])
def test_an_endless_mailbox_reply_fails_within_its_bound(protocol, mode, text):
    with HostileServer(protocol, mode) as server:
        result = bounded_call.collect("127.0.0.1", server.port, POP3 if protocol == "pop3" else IMAP, CALL_SECONDS)

    assert (result.count, result.subjects, result.err) == (-1, [], FETCH_FAILED + text)
    assert result.peak_growth_mib < MEMORY_GROWTH_MIB
    assert not deletions(server.commands)


def test_an_endless_ews_answer_fails_within_its_bound(pki):
    with HostileServer("ews", "endless-chunks", tls=(pki["cert"], pki["key"])) as server:
        result = bounded_call.collect(server.url, 777, POP3, CALL_SECONDS)

    assert (result.count, result.err) == (-1, OTHER_FAILURE + f"Die Antwort des Exchange-Servers {server.url}/EWS/"
                                          "Exchange.asmx ist zu groß: mehr als 32 MiB für die Anfrage GetFolder; "
                                          "die Verbindung wurde beendet")
    assert result.peak_growth_mib < MEMORY_GROWTH_MIB


def _large_header_mailbox(count):
    """Messages whose headers are each just below the 8 MiB of a header, together above 16 MiB."""
    filler = FILLER_LINE * (7 * 1024 * 1024 // len(FILLER_LINE))
    return [b"Subject: Bericht id: %d\r\n" % n + filler + b"\r\nRumpf\r\n" for n in range(1, count + 1)]


READ_AHEAD_TEXT = ("Die Antwort des {}-Servers 127.0.0.1 ist zu groß: mehr als 16 MiB für die vorausgelesenen "
                   "Nachrichtenköpfe; die Verbindung wurde beendet")


def test_imap_headers_answered_out_of_turn_are_bounded_together():
    # The window's headers come last first: all three are read before the first one asked for.
    with HostileServer("imap", "reversed-window", mailbox=_large_header_mailbox(3)) as server:
        result = bounded_call.collect("127.0.0.1", server.port, IMAP, CALL_SECONDS)

    assert (result.count, result.subjects, result.err) == (-1, [], FETCH_FAILED + READ_AHEAD_TEXT.format("IMAP"))
    assert not [c for c in server.commands if "STORE" in c]


def test_pop3_headers_read_ahead_of_a_forward_are_bounded_together(varnok):
    # Pipelined, the headers are asked for in a window; fetching the first message whole to forward it reads the
    # other headers' replies first.
    with HostileServer("smtp", "good") as sink, \
            HostileServer("pop3", "good", pipelining=True, mailbox=_large_header_mailbox(4)) as server:
        get = make_record(MailServerParamsGet, Server="127.0.0.1", User="u", Password="p", Port=server.port,
                          Protocol=POP3, UseSSL=False, AuthType=0)
        send = make_record(MailServerParamsSend, Server="127.0.0.1", Port=sink.port, UseSSL=False,
                           UseAuthentication=False)
        result = varnok.info_mail_subjects(get, send, 0, True, "weiter@example.test")

    assert result == (-1, [], FETCH_FAILED + READ_AHEAD_TEXT.format("POP3"))
    assert [c.split()[0] for c in server.commands if c.startswith(("TOP", "RETR", "DELE"))] == ["TOP"] * 4
    assert sink.commands == []
