"""Mailbox servers that misbehave the way real ones were seen to, built on the hostile server's good POP3 and IMAP:

    with mailbox_server("pop3", MAILUTILS_RETR, mailbox=[...]) as server:
        ...

- MAILUTILS_RETR: as GNU Mailutils' pop3d, RETR after TOP of the same message answers with its header alone
  where the body holds a ">From" line; LIST still says the whole size.
- UNSTUFFED_RETR: RETR hands the message out as it is stored, without dot-stuffing: a line "." in it ends the
  reply early, and what follows comes where the next reply's status is due.
- capa(lines): CAPA answered with these lines (None: refused, as popa3d, which knows no CAPA).
- FLAGGING_IMAP: an IMAP mailbox that keeps \\Deleted flags (options["flagged"], UIDs another client flagged),
  answers UID SEARCH ALL / UNDELETED / DELETED by them, and records what CLOSE expunged in server.expunged.
- cut_imap_fetch(uids): whole messages of these UIDs come as their header alone, RFC822.SIZE the whole size;
  with options["refuse_windows"] a UID FETCH of several whole messages is refused, so each is asked for alone.
"""
from .hostile_server import POP3, HostileServer, _dot_stuffed, _pop3_message, header_of, imap_fetch_parts, \
    imap_uids, mailbox_of


def mailbox_server(protocol, handlers, **options):
    """The hostile server's good mode with these handlers (command name to handler) in place of its own."""
    server = HostileServer(protocol, "good", **options)
    server.handlers.update(handlers)
    server.expunged = []
    return server


# --- POP3 --------------------------------------------------------------------------------------------------

def _topped(d):
    if not hasattr(d, "topped"):
        d.topped = set()
    return d.topped


def mailutils_top(d, argument):
    _topped(d).add(argument.split()[0])
    POP3["TOP"](d, argument)


def mailutils_retr(d, argument):
    message = _pop3_message(d, argument)
    if message is None or argument.split()[0] not in _topped(d) or b"\r\n>From" not in message:
        return POP3["RETR"](d, argument)
    d.send(b"+OK\r\n" + _dot_stuffed(header_of(message)) + b".\r\n")


MAILUTILS_RETR = {"TOP": mailutils_top, "RETR": mailutils_retr}


def unstuffed_retr(d, argument):
    message = _pop3_message(d, argument)
    d.send(b"+OK\r\n" + message + b".\r\n")


UNSTUFFED_RETR = {"RETR": unstuffed_retr}


def capa(lines):
    def answer(d, _):
        if lines is None:
            d.send(b"-ERR unbekannter Befehl\r\n")
        else:
            d.send(b"+OK\r\n" + b"".join(line + b"\r\n" for line in lines) + b".\r\n")
    return {"CAPA": answer}


# --- IMAP --------------------------------------------------------------------------------------------------

def _flags(d):
    """The UIDs flagged \\Deleted, shared by every connection to the server."""
    server = d.server
    if not hasattr(server, "flagged"):
        server.flagged = set(d.options.get("flagged", ()))
    return server.flagged


def flagging_search(d, c):
    last = len(mailbox_of(d))
    key = c.argument.strip().upper()
    uids = range(1, last + 1)
    if key == b"UNDELETED":
        uids = [u for u in uids if u not in _flags(d)]
    elif key == b"DELETED":
        uids = [u for u in uids if u in _flags(d)]
    d.send(b"* SEARCH" + b"".join(b" %d" % u for u in uids) + b"\r\n")
    c.ok(d)


def flagging_store(d, c):
    if b"\\DELETED" in c.argument.upper():
        _flags(d).update(imap_uids(c.argument.decode("latin-1"), len(mailbox_of(d))))
    c.ok(d)


def flagging_close(d, c):
    d.server.expunged.extend(sorted(_flags(d)))
    c.ok(d)


FLAGGING_IMAP = {"SEARCH": flagging_search, "STORE": flagging_store, "CLOSE": flagging_close}


def cut_imap_fetch(cut):
    def fetch(d, c):
        _, part = imap_fetch_parts(c)
        sized = b"RFC822.SIZE" in c.argument.upper()
        messages = mailbox_of(d)
        uids = imap_uids(c.argument.decode("latin-1"), len(messages))
        if part != b"HEADER" and len(uids) > 1 and d.options.get("refuse_windows"):
            d.send(c.tag + b" NO Nachrichten gesperrt\r\n")
            return
        for uid in uids:
            message = messages[uid - 1]
            data = header_of(message) if part == b"HEADER" or uid in cut else message
            size = b" RFC822.SIZE %d" % len(message) if sized else b""
            d.send(b"* %d FETCH (UID %d%s BODY[%s] {%d}\r\n" % (uid, uid, size, part, len(data)) + data + b")\r\n")
        c.ok(d)
    return {"FETCH": fetch}


def deletions(commands):
    """The commands that delete: POP3 DELE, IMAP STORE, EXPUNGE and CLOSE (an IMAP search for UNDELETED is none)."""
    def deletes(line):
        words = line.upper().split(" ")
        return words[0] == "DELE" or any(w in ("STORE", "EXPUNGE", "CLOSE") for w in words[1:3])
    return [c for c in commands if deletes(c)]
