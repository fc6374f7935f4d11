"""The messages to be forwarded are fetched over IMAP in windows written ahead of their turn. A server that does
not bring a window as asked (refuses it, leaves a message out, answers it last first beyond what may be read
ahead) still gets every mail forwarded as fetching one at a time did: what a window did not bring is asked for
alone in its turn, and a message refused alone fails the collection there, after the forwards before it."""
import email
import email.policy

import pytest

from harness.host import MailServerParamsGet, MailServerParamsSend, make_record
from harness.hostile_server import FILLER_LINE, HostileServer
from harness.smtp_server import smtp_server  # noqa: F401 (fixture)

IMAP = 1
FORWARD_TO = "weiter@example.test"
FETCH_FAILED = "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n"


def _mailbox(count, body=b"Rumpf\r\n"):
    return [b"From: a@example.test\r\nSubject: Bericht id: %d\r\nX-Seed: %d\r\n\r\n" % (n, n) + body
            for n in range(1, count + 1)]


# Each 9 MiB: answered last first, the third is kept while the first is awaited, the second would pass the 16 MiB
# that may be read ahead.
LARGE = _mailbox(3, FILLER_LINE * (9 * 1024 * 1024 // len(FILLER_LINE)))
SUBJECTS = ["Bericht id: %d" % n for n in range(1, 5)]


def alone(commands):
    """The UIDs whose whole message was asked for by itself, in order."""
    uids = []
    for line in commands:
        words = line.split()
        if len(words) > 3 and words[1:3] == ["UID", "FETCH"] and "BODY.PEEK[]" in line and words[3].isdigit():
            uids.append(int(words[3]))
    return uids


@pytest.mark.parametrize("options, mailbox, result, forwarded, fetched_alone", [
    pytest.param({"refuse_windows": True}, _mailbox(4), (4, SUBJECTS, ""), [1, 2, 3, 4], [1, 2, 3, 4],
                 id="windows-refused"),
    pytest.param({"left_out": {2}}, _mailbox(4), (4, SUBJECTS, ""), [1, 2, 3, 4], [2], id="one-left-out"),
    pytest.param({"refused": {3}}, _mailbox(4),
                 (-1, [], FETCH_FAILED + "Der IMAP-Server 127.0.0.1 meldet einen Fehler: NO Nachricht gesperrt"),
                 [1, 2], [1, 2, 3], id="one-refused-alone-too"),
    pytest.param({"reverse": True}, LARGE, (3, SUBJECTS[:3], ""), [1, 2, 3], [2], id="last-first-beyond-the-bound"),
])
def test_a_window_of_messages_not_brought_as_asked_forwards_as_one_at_a_time(varnok, smtp_server, options, mailbox,
                                                                              result, forwarded, fetched_alone):
    smtp = smtp_server()
    with HostileServer("imap", "picky-messages", mailbox=mailbox, **options) as server:
        get = make_record(MailServerParamsGet, Server="127.0.0.1", User="u", Password="p", Port=server.port,
                          Protocol=IMAP, UseSSL=False, AuthType=0)
        send = make_record(MailServerParamsSend, Server="127.0.0.1", Port=smtp.port, UseSSL=False,
                           UseAuthentication=False)
        got = varnok.info_mail_subjects(get, send, 0, True, FORWARD_TO)

    assert got == result
    # Every forward byte for byte, in mailbox order.
    assert [m.data for m in smtp.messages] == [mailbox[n - 1] for n in forwarded]
    assert [email.message_from_bytes(m.data, policy=email.policy.default)["X-Seed"] for m in smtp.messages] == \
        [str(n) for n in forwarded]
    assert alone(server.commands) == fetched_alone
    # A failed collection deletes nothing.
    assert bool([c for c in server.commands if "STORE" in c]) == (result[0] >= 0)
