"""Seeds a test mailbox (harness.dovecot.Mailbox) with messages whose subjects decide the info-mail question,
and tells afterwards which of them are still there. Every message carries an X-Seed header with its number, so a test can name the
survivors. Files are written with CRLF line ends, exactly as the servers hand them out, so the bytes of a
seeded file are the bytes a client fetches."""
import base64
import re
import time
from dataclasses import dataclass, field
from typing import Optional

SEED_HEADER = "X-Seed"


@dataclass(frozen=True)
class Subject:
    raw: Optional[str]      # the header value as it stands in the message; None: no Subject header at all
    decoded: Optional[str]  # what a reader shows
    info_mail: bool


def _b(charset, text):
    return f"=?{charset}?b?{base64.b64encode(text.encode(charset)).decode('ascii')}?="


# The subjects that decide whether a message is an info mail.
INFO_TABLE = [
    Subject("ID:815", "ID:815", True),
    Subject("Bericht id: 42", "Bericht id: 42", True),
    Subject("Re: ID:77", "Re: ID:77", True),
    Subject("id:", "id:", True),
    Subject("id: x", "id: x", True),
    Subject("Kid:5", "Kid:5", False),
    Subject("(id:5)", "(id:5)", False),
    Subject("id:5,", "id:5,", False),
    Subject("id:x", "id:x", False),
    Subject("id:12x", "id:12x", False),
    Subject("ID : 5", "ID : 5", False),
    Subject(None, None, False),
    Subject("   ", "   ", False),
]

# Subjects a mail program encodes: the tag may stand only in the decoded text.
ENCODED = [
    Subject("=?utf-8?q?Bericht_=C3=BCber_id:_42?=", "Bericht \u00fcber id: 42", True),
    Subject(_b("iso-8859-1", "Gr\u00fc\u00dfe id:7"), "Gr\u00fc\u00dfe id:7", True),
    Subject("=?windows-1252?q?=80_Rechnung_id:5?=", "\u20ac Rechnung id:5", True),
    Subject("Sehr langer Betreff mit Zeilenumbruch vor dem\r\n id:99", "Sehr langer Betreff mit Zeilenumbruch vor dem id:99", True),
    Subject("=?utf-8?q?Stra=C3=9Fe_Kid:3?=", "Stra\u00dfe Kid:3", False),
    # A long subject in words padded each on its own: the tag stands in a later word.
    Subject(_b("utf-8", "Bericht \u00fcber") + "\r\n " + _b("utf-8", " id:42"), "Bericht \u00fcber id:42", True),
]


@dataclass
class Seeded:
    number: int
    subject: Subject
    raw: bytes = field(repr=False)


def message_bytes(number, subject, body=None, body_size=0):
    """A whole message with CRLF line ends. A body line begins with a dot so that dot-stuffing is crossed."""
    lines = [
        "From: Absender <absender@example.test>",
        "To: Postfach <demo@example.test>",
    ]
    if subject is not None:
        lines.append(f"Subject: {subject}")
    lines += [
        f"Date: Tue, 22 Dec 2026 10:{number // 60 % 60:02d}:{number % 60:02d} +0100",
        f"Message-ID: <seed-{number}@varnok.test>",
        f"{SEED_HEADER}: {number}",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=utf-8",
        "Content-Transfer-Encoding: 8bit",
    ]
    head = "\r\n".join(lines).encode("ascii") + b"\r\n\r\n"
    if body is None:
        body = f"Nachricht {number}: Gr\u00fc\u00dfe.\r\n.Zeile mit Punkt am Anfang\r\n..zwei Punkte\r\nEnde\r\n"
    data = body.encode("utf-8")
    if body_size > len(data):
        filler = ("Fuelltext " * 8).rstrip() + "\r\n"
        data += (filler * ((body_size - len(data)) // len(filler) + 1)).encode("ascii")[: body_size - len(data)]
        if not data.endswith(b"\r\n"):
            data = data[:-2] + b"\r\n"
    return head + data


def seed(mailbox, subjects, body_size=0, first_number=0):
    """Delivers one message per subject into the harness mailbox, in this order; the server lists them so."""
    seeded = []
    for offset, subject in enumerate(subjects):
        number = first_number + offset
        raw = message_bytes(number, subject.raw, body_size=body_size)
        mailbox.deliver(raw)
        seeded.append(Seeded(number, subject, raw))
    return seeded


def seed_number(raw):
    """The X-Seed number of a raw message, None when it has none."""
    head = raw.split(b"\r\n\r\n", 1)[0]
    for line in head.split(b"\r\n"):
        name, _, value = line.partition(b":")
        if name.strip().lower() == SEED_HEADER.lower().encode():
            return int(value)
    return None


def remaining(mailbox):
    """The X-Seed numbers of the messages still in the mailbox, sorted."""
    return sorted(n for n in (seed_number(raw) for raw in mailbox.messages()) if n is not None)


_LOGOUT = re.compile(r"^\S+ \S+ \S+ (?P<service>pop3|imap)\((?P<user>[^)]+)\).*Logged out (?P<counters>.*)$")


def fetch_counters(dovecot, user, timeout=10.0):
    """What the server sent the user's session, from its logout line: for POP3 "top" and "retr" (count/bytes),
    for IMAP "hdr_count" and "body_count". Waits for the line, which Dovecot writes as the session ends."""
    deadline = time.monotonic() + timeout
    while True:
        for line in reversed(dovecot.log_text().splitlines()):
            m = _LOGOUT.match(line)
            if m and m.group("user") == user:
                pairs = re.findall(r"(\w+)=([\d/]+)", m.group("counters"))
                return {k: int(v.split("/")[0]) for k, v in pairs}
        if time.monotonic() > deadline:
            raise AssertionError(f"no logout of {user} in the server log")
        time.sleep(0.05)
