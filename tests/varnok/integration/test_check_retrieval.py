"""The retrieval component (MailClient over POP3 and IMAP) against a real Dovecot, through its probe program."""
import base64
import email
import email.policy

import pytest

from harness.dovecot import dovecot, dovecot_rogue, dovecot_without_tls, mailbox  # noqa: F401 (fixtures)
from harness.mailbox_probe import run_probe
from harness.ports import free_port


def message(subject, body_lines):
    return (f"From: Absender <absender@example.org>\r\nTo: demo@example.org\r\nSubject: {subject}\r\n"
            "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n").encode() + \
        b"".join(line + b"\r\n" for line in body_lines)


# Lines that POP3 dot-stuffing and IMAP literals must carry unchanged, and a message large enough to
# cross many network reads (dot lines at every read boundary).
TRICKY = message("=?UTF-8?Q?Gr=C3=BC=C3=9Fe?= id:1", [b".", b"..", b".dot", b"* 3 FETCH (fake)", b"A001 OK fake",
                                                      "Umlaute: äöü ß".encode(), b"\xff\xfe raw", b"", b"end"])
LARGE = message("gross", [b"." * (i % 7) + b"line %06d " % i + b"x" * 60 for i in range(6000)])
PLAIN = message("klein", [b"Hallo"])
SEEDED = [TRICKY, LARGE, PLAIN]


def header_of(raw):
    return raw[: raw.index(b"\r\n\r\n") + 4]


def port_for(server, protocol, mode):
    if mode == "implicit":
        port = server.pop3s_default if protocol == "pop3" else server.imaps_default
        if port is None:
            pytest.skip("ports 993/995 are taken on this machine")
        return 0  # the default port: implicit TLS
    return server.pop3 if protocol == "pop3" else server.imap


def probe(tmp_path, server, box, protocol, steps, mode="plain", auth="plain", password=None, port=None):
    return run_probe(tmp_path, "127.0.0.1",
                     port if port is not None else port_for(server, protocol, mode), protocol, box.name,
                     box.password if password is None else password, steps, ssl=mode != "plain", auth=auth)


@pytest.mark.parametrize("protocol", ["pop3", "imap4"])
@pytest.mark.parametrize("mode,auth", [("plain", "plain"), ("plain", "cram-md5"), ("starttls", "plain"),
                                       ("starttls", "cram-md5"), ("implicit", "plain")])
def test_reads_the_mailbox_in_order_byte_for_byte(tmp_path, dovecot, mailbox, protocol, mode, auth):
    for raw in SEEDED:
        mailbox.deliver(raw)
    run = probe(tmp_path, dovecot, mailbox, protocol,
                ["list", "header:0", "header:1", "header:2", "get:0", "get:1", "get:2", "quit"], mode, auth)
    assert run.failure is None, run.failure
    assert [s["index"] for s in run.step("list")] == [0, 1, 2]
    headers = [s["bytes"] for s in run.step("header")]
    assert headers == [header_of(raw) for raw in SEEDED]
    assert [s["bytes"] for s in run.step("get")] == SEEDED
    parsed = email.message_from_bytes(run.step("get")[0]["bytes"], policy=email.policy.default)
    assert run.step("get")[0]["subject"].decode() == parsed["Subject"] == "Grüße id:1"
    if mode != "plain":
        # Nothing readable crossed the wire before TLS: the login happened inside it.
        assert b"Geheim" not in run.sent_text()
    assert len(mailbox.messages()) == 3  # reading deletes nothing


# Each 9 MiB: with the first read ahead, the second would pass the 16 MiB that may be held ahead of its turn.
AHEAD = [message(f"Bericht {n}", [b"%d " % n + b"y" * 76] * (9 * 1024 * 1024 // 80)) for n in range(3)]


@pytest.mark.parametrize("protocol, asked", [
    ("pop3", [b"RETR 1", b"RETR 2", b"RETR 3", b"RETR 2"]),
    ("imap4", [b"UID FETCH 1:3 (UID RFC822.SIZE BODY.PEEK[])", b"UID FETCH 2 (UID RFC822.SIZE BODY.PEEK[])"]),
])
def test_messages_read_ahead_of_their_turn_stay_within_the_bound(tmp_path, dovecot, mailbox, protocol, asked):
    for raw in AHEAD + [PLAIN]:
        mailbox.deliver(raw)
    # The last one wanted is asked for first: the two before it come ahead of their turn.
    run = probe(tmp_path, dovecot, mailbox, protocol,
                ["list", "prefetch:Bericht", "header:0", "header:1", "header:2", "get:2", "get:0", "get:1", "quit"])
    assert run.failure is None, run.failure
    assert [s["bytes"] for s in run.step("get")] == [AHEAD[2], AHEAD[0], AHEAD[1]]
    # The second was let go at the bound and asked for again in its turn; the small one was never fetched whole.
    commands = [line.split(b" ", 1)[1] if protocol == "imap4" else line
                for line in run.sent_text().split(b"\r\n") if b"RETR" in line or b"BODY.PEEK[]" in line]
    assert commands == asked


@pytest.mark.parametrize("protocol", ["pop3", "imap4"])
@pytest.mark.parametrize("ending,deleted", [("quit", True), ("close", False), ("drop", False),
                                            ("header-id:99", False)])  # a refused command ends the session
def test_deletions_take_effect_only_at_quit(tmp_path, dovecot, mailbox, protocol, ending, deleted):
    for raw in SEEDED:
        mailbox.deliver(raw)
    run = probe(tmp_path, dovecot, mailbox, protocol,
                ["list", "header:0", "get:1", "delete:0", "delete:2", "delete:2", ending])
    assert (run.failure is not None) == ending.startswith("header-id"), run.failure
    remaining = mailbox.messages()
    assert remaining == ([LARGE] if deleted else SEEDED)
    if not deleted and protocol == "imap4":
        # Reading marked nothing as seen (POP3 has no such flag of its own).
        assert all("S" not in flags for flags in mailbox.flags().values())


@pytest.mark.parametrize("protocol", ["pop3", "imap4"])
def test_notifications_and_transcript_keep_the_password_out(tmp_path, dovecot, mailbox, protocol):
    mailbox.deliver(LARGE)
    run = probe(tmp_path, dovecot, mailbox, protocol, ["list", "get:0", "conversation", "quit"])
    assert run.failure is None, run.failure
    assert run.sent and all(not data for _, data in run.sent)  # commands only, no data stream out
    assert any(data for _, data in run.received) and any(not data for _, data in run.received)
    commands = run.sent_text()
    assert (b"RETR 1" in commands) if protocol == "pop3" else (b"UID FETCH" in commands)
    transcript = run.step("conversation")[0]["bytes"]
    blob = base64.b64encode(b"\0" + mailbox.name.encode() + b"\0" + mailbox.password.encode())
    for text in (transcript, run.sent_text()):
        assert mailbox.password.encode() not in text and blob not in text
        assert b"********" in text
    assert b"line 000001" not in transcript  # data is summarised, not copied
    assert f"[{len(LARGE)} Bytes Daten empfangen]".encode() in transcript


def test_failures_have_their_kind_and_the_servers_reason(tmp_path, dovecot, dovecot_without_tls, dovecot_rogue,
                                                          mailbox):
    mailbox.deliver(PLAIN)
    cases = [
        # (name, protocol, kwargs, steps, kind, fragment)
        ("wrong password pop3", "pop3", dict(password="falsch"), [], "MailServerException", "-ERR"),
        ("wrong password imap", "imap4", dict(password="falsch"), [], "MailServerException", "NO"),
        ("unknown message", "pop3", {}, ["header-id:99"], "MailServerException", "-ERR"),
        ("closed port", "pop3", dict(port=free_port()), [], "SocketException", "POP3-Server"),
        ("ntlm not offered", "imap4", dict(auth="ntlm"), [], "MailServerException", "Anmeldung"),
    ]
    for name, protocol, kwargs, steps, kind, fragment in cases:
        run = probe(tmp_path, dovecot, mailbox, protocol, steps, **kwargs)
        assert run.failure is not None, name
        assert run.failure["failure"] == kind, (name, run.failure)
        assert fragment in run.failure["message"].decode(), (name, run.failure)
    assert mailbox.messages() == [PLAIN]


@pytest.mark.parametrize("protocol", ["pop3", "imap4"])
def test_encryption_asked_is_encryption_or_failure(tmp_path, dovecot_without_tls, dovecot_rogue, protocol):
    # A server without STARTTLS: the client gives up before any login.
    plain_box = dovecot_without_tls.add_user()
    run = probe(tmp_path, dovecot_without_tls, plain_box, protocol, ["list"], mode="starttls")
    assert run.failure and run.failure["failure"] == "SocketException", run.failure
    assert b"STARTTLS" in run.failure["message"] or b"verschl" in run.failure["message"]
    sent = run.sent_text().upper()
    assert b"USER" not in sent and b"PASS" not in sent and b"LOGIN" not in sent and b"AUTH" not in sent
    assert b"Geheim" not in run.sent_text()
    assert f"user=<{plain_box.name}>" not in dovecot_without_tls.log_text()
    # A certificate from another CA is refused.
    rogue_box = dovecot_rogue.add_user()
    run = probe(tmp_path, dovecot_rogue, rogue_box, protocol, ["list"], mode="starttls")
    assert run.failure and run.failure["failure"] == "SocketException", run.failure
    assert b"Geheim" not in run.sent_text()


def test_unknown_host_and_unknown_protocol(tmp_path):
    run = run_probe(tmp_path, "nohost.invalid", 110, "pop3", "u", "p", ["list"])
    assert run.failure["failure"] == "SocketException"
    assert b"nohost.invalid" in run.failure["conversation"]  # the client's own log tells what happened
    run = run_probe(tmp_path, "127.0.0.1", 110, "other", "u", "p", ["list"])
    assert run.failure["failure"] == "MailException"
    assert "Protokoll" in run.failure["message"].decode()
