"""The SMTP conversation after the login, against servers that misbehave on the wire: a refusal just before
the server hangs up in the middle of the data, a reply without end, a server that answers a long pipelined
batch while it stops reading, one that floods us while we write, one that resets the connection (a mailbox
server too). Each ends with the German text naming what happened, or goes through, and never hangs. Where a server stops reading,
the scenario runs where TCP buffers are as small as across a real network (harness.tight_net)."""
import base64
import email
import email.policy
import os
import socket
import struct
import tempfile

import pytest

from harness import bounded_call, hostile_server, tight_net
from harness.smtp_server import content_record, send_record
from harness.smtp_wire import Stop, WireSmtp

REFUSAL = b"452 4.3.1 Kein Platz mehr fuer die Nachricht"
CALL_SECONDS = 90


def wait_until_gone(c):
    """Reads on until the client hangs up, so the connection ends with a FIN and no reset."""
    while True:
        c.read_some(65536)


# --- the servers' conduct ----------------------------------------------------------------------------------

def refuse_then_reset(c, _):
    c.send(b"354 Daten bitte\r\n")
    c.read_some(65536)
    c.send(REFUSAL + b"\r\n")
    # Unread data in the socket: the close resets the connection.
    raise Stop()


def refuse_wait_reset(c, _):
    """The refusal read by the client before the reset comes, while it waits to write on."""
    c.send(b"354 Daten bitte\r\n")
    c.read_some(65536)
    c.send(REFUSAL + b"\r\n")
    c.server.stopping.wait(0.5)
    raise Stop()


def refuse_then_hang_up(c, _):
    c.send(b"354 Daten bitte\r\n")
    c.read_some(65536)
    c.send(REFUSAL + b"\r\n")
    c.connection.shutdown(socket.SHUT_WR)
    wait_until_gone(c)


def endless_line(c, _):
    """A reply line that never ends: 8 MiB without a line feed, then silence."""
    c.send(b"250 ")
    for _ in range(128):
        c.send(b"x" * 65536)
    wait_until_gone(c)


def long_rcpt_reply(c, _):
    """Some 15 KiB for each recipient, written whole before the next command is read."""
    c.send(b"".join(b"250-2.1.5 %s\r\n" % (b"z" * 500) for _ in range(30)) + b"250 2.1.5 OK\r\n")


def flood_in_data(c, _):
    """Answers the data with 40 MiB of reply lines and reads none of it, then falls silent."""
    c.send(b"354 Daten bitte\r\n")
    line = b"250-" + b"f" * 1018 + b"\r\n"
    for _ in range(40):
        c.send(line * 1024)
    wait_until_gone(c)


def reset(c, _):
    c.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    raise Stop()


def hang_up(c, _):
    raise Stop()


def conversation(handlers, attachment_bytes=0, pipelining=False, **fields):
    """A scenario for tight_net: one send through the export to a WireSmtp whose handlers are named here; the
    trace's transcript comes back too."""
    with tempfile.TemporaryDirectory() as directory:
        trace = os.path.join(directory, "trace.log")
        # Read once, when the library loads.
        os.environ.update(TOLV_TRACE="1", TOLV_TRACE_FILE=trace)
        from harness.host import Varnok
        if attachment_bytes:
            with open(os.path.join(directory, "gross.pdf"), "wb") as f:
                f.write(os.urandom(attachment_bytes))
            fields.update(Attachments="gross.pdf", AttachmentsPath=directory)
        named = {word: globals()[name] for word, name in handlers.items()}
        with WireSmtp(pipelining=pipelining, handlers=named) as server:
            ok, err = Varnok().send_mail(send_record(server), content_record(**fields))
        with open(trace, encoding="utf-8", errors="replace") as f:
            traced = f.read()
    return {"ok": ok, "err": err, "port": server.port, "commands": server.commands, "trace": traced,
            "messages": [base64.b64encode(m).decode() for m in server.messages]}


def delayed_acks():
    """ACKs this network namespace sent only once the delayed-ACK timer ran out (40 ms or more each)."""
    with open("/proc/net/netstat") as f:
        names, values = [line.split() for line in f if line.startswith("TcpExt:")]
    return int(values[names.index("DelayedACKs")])


def pipelined_sends(sends):
    """A scenario for tight_net: one-line mails through the export, one after the other, to a server that offers
    PIPELINING and answers each command with a write of its own, Nagle's algorithm on (no TCP_NODELAY)."""
    from harness.host import Varnok
    varnok = Varnok()
    with WireSmtp(pipelining=True) as server:
        before = delayed_acks()
        results = [varnok.send_mail(send_record(server), content_record()) for _ in range(sends)]
        after = delayed_acks()
    return {"results": results, "delayed": after - before, "messages": len(server.messages),
            "commands": server.commands}


def in_tight_net(handlers, **arguments):
    outcome = tight_net.run("test_send_wire:conversation", CALL_SECONDS, handlers=handlers, **arguments)
    outcome["messages"] = [base64.b64decode(m) for m in outcome["messages"]]
    return outcome


# --- the tests ---------------------------------------------------------------------------------------------

@pytest.mark.parametrize("refuse", ["refuse_then_reset", "refuse_wait_reset", "refuse_then_hang_up"])
def test_a_refusal_just_before_the_server_ends_the_data_is_its_text(refuse):
    outcome = in_tight_net({"DATA": refuse}, attachment_bytes=1024 * 1024)
    assert (outcome["ok"], outcome["err"]) == (0, REFUSAL.decode())
    assert outcome["messages"] == []
    # The conversation shows the refusal as it came: once.
    assert [line for line in outcome["trace"].splitlines() if line.endswith("< " + REFUSAL.decode())] == [
        "    < " + REFUSAL.decode()]


def test_a_reply_line_without_end_is_cut_at_its_bound(varnok):
    with WireSmtp(handlers={"MAIL": endless_line}) as server:
        ok, err = varnok.send_mail(send_record(server), content_record())
    assert ok == 0
    assert err.startswith(f"SmtpTerminatedException\r\nDie Antwort des SMTP-Servers 127.0.0.1:{server.port} ist zu "
                          "groß: mehr als 64 KiB für die Antwort auf MAIL FROM; die Verbindung wurde beendet\r\n")


def test_replies_to_a_long_pipelined_batch_are_read_while_it_is_written():
    # The batch is far longer than the buffers take while the server writes its replies and reads nothing.
    recipients = [f"empfaenger-{n:03d}-{'x' * 40}@{'d' * 60}.example.test" for n in range(512)]
    outcome = in_tight_net({"RCPT": "long_rcpt_reply"}, pipelining=True, To="; ".join(recipients))
    assert (outcome["ok"], outcome["err"]) == (1, "")
    assert [c for c in outcome["commands"] if c.startswith("RCPT")] == [f"RCPT TO:<{r}>" for r in recipients]
    [data] = outcome["messages"]
    message = email.message_from_bytes(data, policy=email.policy.default)
    assert [a.addr_spec for a in message["To"].addresses] == recipients


def test_replies_written_one_by_one_under_nagle_wait_for_no_delayed_ack():
    # The server holds each reply after the first of a group until our ACK of that one comes; an ACK left to
    # its timer shows in the namespace's counter, one for each mail. A burst of load that delays the process
    # past the timer may cost one now and then, not one a mail.
    sends = 10
    outcome = tight_net.run("test_send_wire:pipelined_sends", CALL_SECONDS, sends=sends)
    assert outcome["results"] == [[1, ""]] * sends
    assert outcome["messages"] == sends
    assert [c.split(":")[0] for c in outcome["commands"][1:4]] == ["MAIL FROM", "RCPT TO", "DATA"]
    assert outcome["delayed"] <= sends // 5


def test_replies_read_while_writing_are_bounded():
    outcome = in_tight_net({"DATA": "flood_in_data"}, attachment_bytes=1024 * 1024)
    assert outcome["ok"] == 0
    assert outcome["err"].startswith(
        f"SmtpTerminatedException\r\nDie Antwort des SMTP-Servers 127.0.0.1:{outcome['port']} ist zu groß: mehr "
        "als 16 MiB für die Antworten auf die Befehle; die Verbindung wurde beendet\r\n")
    assert outcome["messages"] == []


def test_an_attachment_gone_before_its_turn_is_named(varnok, tmp_path):
    # More than the writer holds ahead: the last file is read only once the data flows, after RCPT.
    names = [f"teil-{n}.pdf" for n in range(150)]
    for name in names:
        (tmp_path / name).write_bytes(os.urandom(10 * 1024))
    gone = tmp_path / names[-1]

    def rcpt_then_remove(c, _):
        gone.unlink()
        c.send(b"250 2.1.5 OK\r\n")

    with WireSmtp(handlers={"RCPT": rcpt_then_remove}) as server:
        ok, err = varnok.send_mail(send_record(server), content_record(
            Attachments=";".join(names), AttachmentsPath=str(tmp_path)))
    assert ok == 0
    assert err.startswith("MailException\r\n") and f"Der Anhang {gone} ist nicht lesbar: " in err
    assert server.messages == []


RESET = " (der Server hat die Verbindung zurückgesetzt)"


@pytest.mark.parametrize("step, end, tail", [
    ("EHLO", reset, RESET),  # while libcurl greets and logs in
    ("EHLO", hang_up, ""),
    ("MAIL", reset, RESET),  # on our own wire after the login
    ("MAIL", hang_up, " (die Gegenseite hat die Verbindung geschlossen)"),
])
def test_a_reset_connection_is_told_apart_from_one_that_ended(varnok, step, end, tail):
    with WireSmtp(handlers={step: end}) as server:
        ok, err = varnok.send_mail(send_record(server), content_record())
    assert ok == 0
    assert err.startswith(f"SmtpTerminatedException\r\nDer Server 127.0.0.1:{server.port} hat die Verbindung "
                          f"beendet{tail}\r\n")


def mailbox_reset(d, _):
    d.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    # Closed here, before the harness's own shutdown could send a FIN first.
    d.reader.close()
    d.connection.close()
    raise hostile_server.Stop()


def mailbox_hang_up(d, _):
    raise hostile_server.Stop()


@pytest.mark.parametrize("protocol, commands", [(0, ["LIST", "UIDL", "STAT"]), (1, ["EXAMINE", "SELECT"])],
                         ids=["pop3", "imap"])
@pytest.mark.parametrize("end, reason", [(mailbox_reset, "der Server hat die Verbindung zurückgesetzt"),
                                         (mailbox_hang_up, "der Server hat die Verbindung beendet")],
                         ids=["reset", "ended"])
def test_a_reset_mailbox_connection_is_told_apart_too(protocol, commands, end, reason):
    name = "POP3" if protocol == 0 else "IMAP"
    with hostile_server.HostileServer("pop3" if protocol == 0 else "imap", "good") as server:
        server.handlers.update(dict.fromkeys(commands, end))
        result = bounded_call.collect("127.0.0.1", server.port, protocol, CALL_SECONDS)
    assert (result.count, result.subjects) == (-1, [])
    assert result.err == ("GetAllInfoMailSubjects: Socket Fehler\r\n\r\n: Verbindung zum "
                          f"{name}-Server 127.0.0.1 fehlgeschlagen: {reason}")
