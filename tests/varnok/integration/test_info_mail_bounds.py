"""What a hostile server sends is bounded on the collection's own wire as well: an endless reply ends at its
size bound, a trickle at its floor, with a pipelined POP3 session as with one command at a time, and the
server is told to delete nothing."""
import pytest

from harness.host import MailServerParamsGet, make_record
from harness.hostile_server import HostileServer

PROTOCOLS = {"pop3": 0, "imap": 1}
SERVER_FAILURE = "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n"
SOCKET_FAILURE = "GetAllInfoMailSubjects: Socket Fehler\r\n\r\n: "
COMMITTING = {"DELE", "QUIT", "STORE", "CLOSE", "EXPUNGE"}
TOO_LARGE_HEADER = "ist zu groß: mehr als 8 MiB für einen Nachrichtenkopf"


def pop3_capa_with_pipelining(d, _):
    d.send(b"+OK\r\nSASL PLAIN\r\nUSER\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n")


def collect(varnok, server):
    record = make_record(MailServerParamsGet, Server="127.0.0.1", User="demo", Password="geheim",
                         Port=server.port, Protocol=PROTOCOLS[server.protocol], UseSSL=False, AuthType=0)
    return varnok.info_mail_subjects(record, None, 0, False, None)


def committing_commands(server):
    """POP3 "DELE 1", "QUIT"; IMAP "A3 UID STORE ...", "A4 CLOSE": any word of the first three counts."""
    return [c for c in server.commands if COMMITTING & {w.upper() for w in c.split(" ")[:3]}]


@pytest.mark.parametrize("protocol, mode, pipelining, prefix, says", [
    pytest.param("pop3", "endless-top", True, SERVER_FAILURE, TOO_LARGE_HEADER, id="pop3-endless-header-pipelined"),
    pytest.param("pop3", "endless-top", False, SERVER_FAILURE, TOO_LARGE_HEADER, id="pop3-endless-header-one-by-one"),
    pytest.param("pop3", "endless-list", True, SERVER_FAILURE, "ist zu groß: mehr als 16 MiB für die Liste",
                 id="pop3-endless-listing"),
    pytest.param("pop3", "trickle", True, SOCKET_FAILURE, "kommt mit weniger als 1 KiB/s", id="pop3-trickle"),
    pytest.param("imap", "endless-literal", None, SERVER_FAILURE, TOO_LARGE_HEADER, id="imap-endless-literal"),
    # The trickling literal announces more than the bound: refused before a byte of it is held or waited for.
    pytest.param("imap", "trickle", None, SERVER_FAILURE, TOO_LARGE_HEADER, id="imap-trickle-announced-too-large"),
])
def test_hostile_reply_ends_at_its_bound_and_deletes_nothing(varnok, protocol, mode, pipelining, prefix, says):
    with HostileServer(protocol, mode) as server:
        if pipelining:
            server.handlers["CAPA"] = pop3_capa_with_pipelining
        count, subjects, err = collect(varnok, server)

    assert (count, subjects) == (-1, [])
    assert err.startswith(prefix), err
    assert says in err
    assert committing_commands(server) == []
