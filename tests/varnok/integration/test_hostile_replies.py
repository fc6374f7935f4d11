"""What a mailbox server answers is read as what it is, against hostile servers:
- a POP3 reply ends only at CR LF "." CR LF: a mail holding "\\n.\\n+OK\\r\\n" and a header after it forges no reply,
  no subject and no header-only forward; a reply that does not begin with +OK or -ERR is out of step and fails
  the run before anything is deleted;
- a message that comes shorter than the server announced (POP3 LIST, IMAP RFC822.SIZE), as GNU Mailutils' pop3d
  hands out RETR after TOP, is neither forwarded nor deleted, and the error text names it; the run goes on;
- IMAP: a message another client flagged \\Deleted is not examined, and without UIDPLUS CLOSE is not said while
  such a message is there (it would expunge it);
- POP3 and IMAP logins: CRAM-MD5 or NTLM that the server does not name is not tried, and the text says so (also
  against a Dovecot that offers no CRAM-MD5); a SASL word that only begins with PLAIN is no PLAIN;
- IMAP without UIDPLUS says CLOSE where only its own messages are flagged."""
import pytest

from harness.dovecot import dovecot_without_cram_md5  # noqa: F401 (fixture)
from harness.host import MailServerParamsGet, MailServerParamsSend, failed_check_sections, make_record
from harness.hostile_mailbox import FLAGGING_IMAP, MAILUTILS_RETR, UNSTUFFED_RETR, capa, cut_imap_fetch, deletions, \
    mailbox_server
from harness.hostile_server import MODES, HostileServer, header_of
from harness.smtp_server import smtp_server  # noqa: F401 (fixture)

POP3, IMAP = 0, 1
FETCH_FAILED = "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n"
FORWARD_FAILED = "Fehler beim Weiterleiten der Email\r\n"
FORWARD_TO = "weiter@example.test"


def message(number, body=b"Rumpf\r\n", subject=None):
    subject = subject or b"Bericht id: %d" % number
    return b"From: a@example.test\r\nTo: b@example.test\r\nSubject: " + subject + b"\r\nX-Nummer: %d\r\n\r\n" % number \
        + body


def collect(varnok, server, protocol, smtp=None):
    get = make_record(MailServerParamsGet, Server="127.0.0.1", User="u", Password="p", Port=server.port,
                      Protocol=protocol, UseSSL=False, AuthType=0)
    send = None if smtp is None else make_record(MailServerParamsSend, Server="127.0.0.1", Port=smtp.port,
                                                 UseSSL=False, UseAuthentication=False)
    return varnok.info_mail_subjects(get, send, 0, smtp is not None, FORWARD_TO)


def forwarded(smtp):
    return [int(m.message["X-Nummer"]) for m in smtp.messages]


# --- a POP3 reply ends only at CR LF "." CR LF -------------------------------------------------------------

FORGING = [message(1, b"harmlos\n.\n+OK\r\nFrom: x@example.test\r\nSubject: Bericht id: 666\r\n\r\ngefaelscht\r\n"),
           message(2, b"zweiter\r\n")]


@pytest.mark.parametrize("pipelining", [False, True], ids=["one-by-one", "pipelined"])
def test_a_mail_cannot_forge_the_reply_after_it(varnok, smtp_server, pipelining):
    smtp = smtp_server()
    with HostileServer("pop3", "good", pipelining=pipelining, mailbox=FORGING) as server:
        result = collect(varnok, server, POP3, smtp)

    assert result == (2, ["Bericht id: 1", "Bericht id: 2"], "")
    # Each forwarded whole: the forged lines are the first mail's body, not a header of the second.
    assert forwarded(smtp) == [1, 2]
    first, second = (m.message for m in smtp.messages)
    assert "Bericht id: 666" in first.get_content() and "gefaelscht" in first.get_content()
    assert second.get_content().strip() == "zweiter"
    assert deletions(server.commands) == ["DELE 1", "DELE 2"]


# A server that hands a mail out without dot-stuffing: its "." line ends the reply early, and the line after it
# comes where the next status is due. The mail before was cut short: it is not forwarded either.
UNSTUFFED = [message(1, b"harmlos\r\n.\r\nX-Zeile: mitten im Takt\r\n+OK\r\nSubject: Bericht id: 666\r\n\r\n.\r\n"),
             message(2, b"zweiter\r\n")]


@pytest.mark.parametrize("handlers, options, forward, what, line", [
    pytest.param(UNSTUFFED_RETR, {"mailbox": UNSTUFFED}, True, "einen Nachrichtenkopf", "X-Zeile: mitten im Takt",
                 id="unstuffed-one-by-one"),
    pytest.param(UNSTUFFED_RETR, {"mailbox": UNSTUFFED, "pipelining": True}, True, "eine Nachricht",
                 "X-Zeile: mitten im Takt", id="unstuffed-pipelined"),
    pytest.param({"TOP": MODES["keepalive"][("pop3", "TOP")]}, {}, False, "einen Nachrichtenkopf",
                 "Kein Status, nur ein Lebenszeichen", id="no-status"),
])
def test_a_reply_out_of_step_fails_the_run_and_deletes_nothing(varnok, smtp_server, handlers, options, forward, what,
                                                               line):
    smtp = smtp_server()
    with mailbox_server("pop3", handlers, **options) as server:
        result = collect(varnok, server, POP3, smtp if forward else None)

    assert result == (-1, [], FETCH_FAILED + f"Der POP3-Server 127.0.0.1 antwortet außer der Reihe: für {what} kam "
                                             f"„{line}“, wo die Statuszeile (+OK oder -ERR) stehen muss; die "
                                             "Verbindung wurde beendet")
    assert smtp.messages == []
    assert deletions(server.commands) == [] and "QUIT" not in server.commands


# --- a message shorter than announced ----------------------------------------------------------------------

MAILUTILS = [message(1), message(2, b"Aus dem Archiv:\r\n>From the archive\r\nEnde\r\n"), message(3)]


def incomplete_text(name, server, message):
    """As the text says a message that came as its header alone."""
    header = len(header_of(message))
    return f"{name} kam vom {server} kürzer an, als er angekündigt hat ({header} statt {len(message)} Bytes)"


@pytest.mark.parametrize("protocol, handlers, options, name, committed", [
    pytest.param("pop3", MAILUTILS_RETR, {}, "Die Nachricht 2", ["DELE 1", "DELE 3"], id="pop3-mailutils"),
    pytest.param("pop3", MAILUTILS_RETR, {"pipelining": True}, "Die Nachricht 2", ["DELE 1", "DELE 3"],
                 id="pop3-mailutils-pipelined"),
    pytest.param("imap", cut_imap_fetch({2}), {"uidplus": True}, "Die Nachricht mit der UID 2",
                 ["UID STORE 1,3 +FLAGS.SILENT (\\Deleted)", "UID EXPUNGE 1,3"], id="imap"),
    pytest.param("imap", cut_imap_fetch({2}), {"uidplus": True, "refuse_windows": True},
                 "Die Nachricht mit der UID 2", ["UID STORE 1,3 +FLAGS.SILENT (\\Deleted)", "UID EXPUNGE 1,3"],
                 id="imap-one-by-one"),
])
def test_a_message_shorter_than_announced_is_neither_forwarded_nor_deleted(varnok, smtp_server, protocol, handlers,
                                                                           options, name, committed):
    smtp = smtp_server()
    with mailbox_server(protocol, handlers, mailbox=MAILUTILS, **options) as server:
        result = collect(varnok, server, POP3 if protocol == "pop3" else IMAP, smtp)

    host = ("POP3" if protocol == "pop3" else "IMAP") + "-Server 127.0.0.1"
    assert result == (2, ["Bericht id: 1", "Bericht id: 3"],
                      FORWARD_FAILED + incomplete_text(name, host, MAILUTILS[1]) + " (Betreff „Bericht id: 2“); sie "
                      "wurde weder weitergeleitet noch gelöscht")
    assert [m.data for m in smtp.messages] == [MAILUTILS[0], MAILUTILS[2]]
    assert [c.split(" ", 1)[1] if protocol == "imap" else c for c in deletions(server.commands)] == committed


def test_a_failed_forward_and_an_incomplete_message_are_both_told(varnok):
    # Every forward fails for want of a server: the latest forward's text first, then the message left behind.
    with mailbox_server("pop3", MAILUTILS_RETR, mailbox=MAILUTILS) as server:
        get = make_record(MailServerParamsGet, Server="127.0.0.1", User="u", Password="p", Port=server.port,
                          Protocol=POP3, UseSSL=False, AuthType=0)
        result = varnok.info_mail_subjects(get, make_record(MailServerParamsSend, Port=25), 0, True, FORWARD_TO)

    assert result == (2, ["Bericht id: 1", "Bericht id: 3"],
                      FORWARD_FAILED + "DoSendMail: MailServer ist nicht angegeben\r\n" +
                      incomplete_text("Die Nachricht 2", "POP3-Server 127.0.0.1", MAILUTILS[1]) +
                      " (Betreff „Bericht id: 2“); sie wurde weder weitergeleitet noch gelöscht")
    assert deletions(server.commands) == ["DELE 1", "DELE 3"]


def test_the_text_names_a_few_incomplete_messages_and_counts_the_rest(varnok, smtp_server):
    mailbox = [message(n) for n in range(1, 13)]
    smtp = smtp_server()
    with mailbox_server("imap", cut_imap_fetch(set(range(1, 13))), mailbox=mailbox, uidplus=True) as server:
        count, subjects, err = collect(varnok, server, IMAP, smtp)

    lines = err.split("\r\n")
    assert (count, subjects, smtp.messages) == (0, [], [])
    assert lines[0] == FORWARD_FAILED.rstrip("\r\n")
    assert lines[1:11] == [incomplete_text(f"Die Nachricht mit der UID {n}", "IMAP-Server 127.0.0.1", mailbox[n - 1])
                           + f" (Betreff „Bericht id: {n}“); sie wurde weder weitergeleitet noch gelöscht"
                           for n in range(1, 11)]
    assert lines[11:] == ["… und 2 weitere Nachrichten ebenso"]
    assert deletions(server.commands) == []


# --- IMAP: what another client flagged \Deleted -------------------------------------------------------------

@pytest.mark.parametrize("uidplus, committed", [
    pytest.param(True, ["UID STORE 1,3 +FLAGS.SILENT (\\Deleted)", "UID EXPUNGE 1,3"], id="uidplus"),
    # CLOSE would expunge the other client's message too: ours stay flagged for whoever expunges next.
    pytest.param(False, ["UID STORE 1,3 +FLAGS.SILENT (\\Deleted)"], id="without-uidplus"),
])
def test_imap_leaves_what_another_client_flagged_deleted_alone(varnok, smtp_server, uidplus, committed):
    smtp = smtp_server()
    with mailbox_server("imap", FLAGGING_IMAP, mailbox=[message(n) for n in (1, 2, 3)], flagged={2},
                        uidplus=uidplus) as server:
        result = collect(varnok, server, IMAP, smtp)

    assert result == (2, ["Bericht id: 1", "Bericht id: 3"], "")
    assert forwarded(smtp) == [1, 3]
    assert [c.split(" ", 1)[1] for c in deletions(server.commands)] == committed
    assert server.expunged == []
    # Message 2 was never asked for.
    assert [c.split(" ", 3)[3] for c in server.commands if " FETCH " in c] == [
        "1,3 (UID BODY.PEEK[HEADER])", "1,3 (UID RFC822.SIZE BODY.PEEK[])"]


def test_imap_without_uidplus_closes_where_only_its_own_messages_are_flagged(varnok, smtp_server):
    smtp = smtp_server()
    with mailbox_server("imap", FLAGGING_IMAP, mailbox=[message(n) for n in (1, 2)], uidplus=False) as server:
        result = collect(varnok, server, IMAP, smtp)

    assert result == (2, ["Bericht id: 1", "Bericht id: 2"], "")
    assert [c.split(" ", 1)[1] for c in deletions(server.commands)] == [
        "UID STORE 1:2 +FLAGS.SILENT (\\Deleted)", "CLOSE"]
    assert server.expunged == [1, 2]


# --- POP3 logins ---------------------------------------------------------------------------------------------

def check(varnok, server, auth):
    return varnok.check_get(make_record(MailServerParamsGet, Server="127.0.0.1", User="u", Password="p",
                                        Port=server.port, Protocol=POP3, UseSSL=False, AuthType=auth))


@pytest.mark.parametrize("auth, mechanism", [(1, "CRAM-MD5"), (2, "NTLM")])
@pytest.mark.parametrize("lines, offered", [
    pytest.param([b"SASL PLAIN LOGIN", b"USER", b"TOP"], "angeboten: SASL PLAIN LOGIN", id="other-mechanisms"),
    pytest.param([b"USER", b"TOP"], "kein SASL in seiner Antwort auf CAPA", id="no-sasl"),
    pytest.param(None, "kein SASL in seiner Antwort auf CAPA", id="no-capa"),
])
def test_a_pop3_login_method_the_server_does_not_offer_is_not_tried(varnok, auth, mechanism, lines, offered):
    with mailbox_server("pop3", capa(lines)) as server:
        ok, text = check(varnok, server, auth)

    reason, _, _ = failed_check_sections(text)
    assert ok == 0
    assert (f"MailServerException\r\nDer POP3-Server 127.0.0.1 bietet keine Anmeldung mit {mechanism} an ({offered}); "
            f"eingestellt ist eine Anmeldung mit {mechanism}\r\n") in reason, reason
    assert not [c for c in server.commands if c.upper().startswith(("AUTH", "USER", "PASS", "APOP"))]


# --- IMAP logins -------------------------------------------------------------------------------------------

@pytest.mark.parametrize("auth, mechanism", [(1, "CRAM-MD5"), (2, "NTLM")])
@pytest.mark.parametrize("words, offered", [
    pytest.param(b"IMAP4rev1 AUTH=PLAIN AUTH=LOGIN SASL-IR", "angeboten: AUTH=PLAIN AUTH=LOGIN", id="other-mechanisms"),
    pytest.param(b"IMAP4rev1 SASL-IR", "kein AUTH= in seiner Antwort auf CAPABILITY", id="no-auth"),
])
def test_an_imap_login_method_the_server_does_not_offer_is_not_tried(varnok, auth, mechanism, words, offered):
    with HostileServer("imap", "good", imap_capabilities=words) as server:
        ok, text = varnok.check_get(make_record(MailServerParamsGet, Server="127.0.0.1", User="u", Password="p",
                                                Port=server.port, Protocol=IMAP, UseSSL=False, AuthType=auth))

    reason, _, _ = failed_check_sections(text)
    assert ok == 0
    assert (f"MailServerException\r\nDer IMAP-Server 127.0.0.1 bietet keine Anmeldung mit {mechanism} an "
            f"({offered}); eingestellt ist eine Anmeldung mit {mechanism}\r\n") in reason, reason
    assert not [c for c in server.commands if c.split(" ")[1:2] in (["AUTHENTICATE"], ["LOGIN"])]


@pytest.mark.parametrize("protocol, offered", [
    pytest.param(POP3, "Der POP3-Server 127.0.0.1 bietet keine Anmeldung mit CRAM-MD5 an (angeboten: SASL PLAIN LOGIN)",
                 id="pop3"),
    pytest.param(IMAP, "Der IMAP-Server 127.0.0.1 bietet keine Anmeldung mit CRAM-MD5 an (angeboten: AUTH=PLAIN "
                 "AUTH=LOGIN)", id="imap"),
])
def test_dovecot_without_cram_md5_is_not_asked_for_it(varnok, dovecot_without_cram_md5, protocol, offered):
    server = dovecot_without_cram_md5
    box = server.add_user()
    ok, text = varnok.check_get(make_record(MailServerParamsGet, Server="127.0.0.1", User=box.name,
                                            Password=box.password, Port=server.imap if protocol == IMAP else
                                            server.pop3, Protocol=protocol, UseSSL=False, AuthType=1))

    reason, _, _ = failed_check_sections(text)
    assert ok == 0
    assert f"{offered}; eingestellt ist eine Anmeldung mit CRAM-MD5\r\n" in reason, reason
    # Dovecot saw no login at all.
    assert "method=" not in server.log_text(), server.log_text()


@pytest.mark.parametrize("sasl, login", [
    (b"SASL PLAIN", "AUTH PLAIN AHUAcA=="),  # the initial response: NUL "u" NUL "p"
    (b"SASL LOGIN plain", "AUTH PLAIN AHUAcA=="),
    (b"SASL PLAINX LOGIN", "USER u"),
    (b"SASL XPLAIN", "USER u"),
])
def test_pop3_takes_sasl_plain_only_where_the_server_names_it(varnok, sasl, login):
    with mailbox_server("pop3", capa([sasl, b"USER", b"TOP"])) as server:
        assert check(varnok, server, 0) == (1, "")

    assert [c for c in server.commands if c.startswith(("AUTH", "USER"))] == [login]
