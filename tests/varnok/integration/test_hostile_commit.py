"""Deleting what was examined, and nothing else, against the hostile server: with UIDPLUS the examined UIDs are
expunged by UID EXPUNGE and the session ends without CLOSE; without it CLOSE expunges. A mailbox renumbered
between the listing and the deletion (another UIDVALIDITY) has nothing deleted. Once the deletion is committed
(IMAP CLOSE or UID EXPUNGE done, POP3 every DELE taken and QUIT sent), a goodbye that fails loses no subject."""
import pytest

from harness import bounded_call
from harness.hostile_server import HostileServer

POP3, IMAP = 0, 1
FETCH_FAILED = "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n"
SUBJECTS = ["Bericht id: 1", "Bericht id: 2"]
CALL_SECONDS = 45


def imap_commands(server):
    """The commands after the tag, from the selection that deletes on."""
    commands = [c.split(" ", 1)[1] for c in server.commands if " " in c]
    return commands[commands.index("SELECT INBOX"):] if "SELECT INBOX" in commands else []


@pytest.mark.parametrize("uidplus, expected", [
    pytest.param(True, ["SELECT INBOX", "UID STORE 1:2 +FLAGS.SILENT (\\Deleted)", "UID EXPUNGE 1:2", "LOGOUT"],
                 id="uidplus"),
    pytest.param(False, ["SELECT INBOX", "UID STORE 1:2 +FLAGS.SILENT (\\Deleted)", "UID SEARCH DELETED", "CLOSE",
                         "LOGOUT"],
                 id="without-uidplus"),
])
def test_imap_expunges_the_examined_uids_where_the_server_can(uidplus, expected):
    with HostileServer("imap", "good", uidplus=uidplus) as server:
        result = bounded_call.collect("127.0.0.1", server.port, IMAP, CALL_SECONDS)

    assert (result.count, result.subjects, result.err) == (2, SUBJECTS, "")
    assert imap_commands(server) == expected


def test_imap_mailbox_renumbered_before_the_deletion_deletes_nothing():
    with HostileServer("imap", "renumbered", uidplus=True) as server:
        result = bounded_call.collect("127.0.0.1", server.port, IMAP, CALL_SECONDS)

    assert (result.count, result.subjects, result.err) == (
        -1, [], FETCH_FAILED + "Das Postfach auf dem IMAP-Server 127.0.0.1 wurde zwischen dem Lesen und dem Löschen "
                               "neu nummeriert (UIDVALIDITY 1, dann 2); es wurde nichts gelöscht")
    assert imap_commands(server) == ["SELECT INBOX"]


@pytest.mark.parametrize("mode", ["lost-goodbye", "refused-goodbye"])
@pytest.mark.parametrize("protocol, uidplus, committed", [
    pytest.param("pop3", False, ["DELE 1", "DELE 2", "QUIT"], id="pop3"),
    pytest.param("imap", True, ["UID EXPUNGE 1:2", "LOGOUT"], id="imap-uidplus"),
    pytest.param("imap", False, ["CLOSE", "LOGOUT"], id="imap-close"),
])
def test_a_failing_goodbye_after_the_commit_still_hands_the_subjects_out(mode, protocol, uidplus, committed):
    with HostileServer(protocol, mode, uidplus=uidplus) as server:
        result = bounded_call.collect("127.0.0.1", server.port, POP3 if protocol == "pop3" else IMAP, CALL_SECONDS)

    assert (result.count, result.subjects, result.err) == (2, SUBJECTS, "")
    commands = server.commands if protocol == "pop3" else imap_commands(server)
    assert commands[-len(committed):] == committed
