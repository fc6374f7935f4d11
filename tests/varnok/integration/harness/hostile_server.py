"""A hostile mail server on a free loopback port: it speaks just enough POP3, IMAP, SMTP or HTTPS (EWS) to log
anyone in and hand out a small mailbox, and misbehaves where its mode says.

    with HostileServer("pop3", "endless-top") as server:
        ... receive from 127.0.0.1:server.port ...
        server.commands   # every command line it was sent

A mode is a table from (protocol, command) to a handler, a function (dialogue, argument) that answers the
command through the dialogue (send, send_slowly, readline, endless). Commands a mode leaves out are answered
in good order. To add a mode, write its handlers and name them in MODES; options given to HostileServer reach
the handlers as dialogue.options.
"""
import base64
import itertools
import socket
import socketserver
import ssl
import threading
import time

from .ports import free_port

MAILBOX = [
    b"From: a@example.test\r\nTo: b@example.test\r\nSubject: Bericht id: 1\r\n\r\nerster\r\n",
    b"From: a@example.test\r\nTo: b@example.test\r\nSubject: Bericht id: 2\r\n\r\nzweiter\r\n",
]


class Stop(Exception):
    """The server is shutting down or the client went away: the dialogue ends."""


class Dialogue:
    """One connection: lines in, bytes out, and the means a hostile handler needs."""

    def __init__(self, server, connection):
        self.server, self.options = server, server.options
        self.connection = connection
        self.reader = connection.makefile("rb")

    def readline(self):
        line = self.reader.readline(65536)
        if not line:
            raise Stop()
        return line

    def send(self, data):
        if self.server.stopping.is_set():
            raise Stop()
        try:
            self.connection.sendall(data)
        except OSError:
            raise Stop() from None

    def send_slowly(self, data, per_second=None, pace=None):
        """Sends data a few bytes at a time, as a trickling server does (options["rate"] bytes a second). Each
        chunk is due by the schedule since the first ([start, bytes sent] in `pace`, carried across calls), not
        a fixed pause after the last: a thread that wakes late on a busy machine catches up, and the rate holds."""
        rate = per_second or self.options.get("rate", 4)
        step = max(1, rate // 4)
        pace = pace if pace is not None else [time.monotonic(), 0]
        for start in range(0, len(data), step):
            chunk = data[start:start + step]
            self.send(chunk)
            pace[1] += len(chunk)
            if self.server.stopping.wait(max(0.0, pace[0] + pace[1] / rate - time.monotonic())):
                raise Stop()

    def endless(self, piece, slowly=False):
        """Sends piece again and again until the client hangs up or the server stops."""
        pace = [time.monotonic(), 0]
        for _ in itertools.count():
            if slowly:
                self.send_slowly(piece, pace=pace)
            else:
                self.send(piece)
            with self.server.lock:
                self.server.bytes_sent += len(piece)


# --- POP3 --------------------------------------------------------------------------------------------------

def _dot_stuffed(message):
    lines = message.split(b"\r\n")
    return b"\r\n".join(b"." + line if line.startswith(b".") else line for line in lines)


def mailbox_of(dialogue):
    """The messages the server hands out: options["mailbox"], or MAILBOX."""
    return dialogue.options.get("mailbox", MAILBOX)


def header_of(message):
    return message.split(b"\r\n\r\n", 1)[0] + b"\r\n\r\n"


def _pop3_message(dialogue, argument):
    try:
        number = int(argument.split()[0])
    except (ValueError, IndexError):
        return None
    messages = mailbox_of(dialogue)
    return messages[number - 1] if 1 <= number <= len(messages) else None


def pop3_capa(d, _):
    """options["pop3_sasl"]: the mechanisms offered in place of PLAIN."""
    pipelining = b"PIPELINING\r\n" if d.options.get("pipelining") else b""
    sasl = d.options.get("pop3_sasl", b"PLAIN")
    d.send(b"+OK\r\nSASL " + sasl + b"\r\nUSER\r\nTOP\r\nUIDL\r\n" + pipelining + b".\r\n")


def _sasl_response(d, initial, prompt=b"+ \r\n"):
    """The client's SASL response, from its command or after the prompt; kept as a credential seen."""
    if not initial:
        d.send(prompt)
        initial = d.readline().strip()
    d.server.credentials.append(initial.decode("latin-1"))
    return initial


def pop3_auth(d, argument):
    _sasl_response(d, argument.partition(" ")[2].encode("latin-1"))
    d.send(b"+OK angemeldet\r\n")


def pop3_list(d, _):
    messages = mailbox_of(d)
    listing = b"".join(b"%d %d\r\n" % (n, len(m)) for n, m in enumerate(messages, 1))
    d.send(b"+OK %d Nachrichten\r\n" % len(messages) + listing + b".\r\n")


def pop3_top(d, argument):
    message = _pop3_message(d, argument)
    if message is None:
        d.send(b"-ERR keine solche Nachricht\r\n")
        return
    d.send(b"+OK\r\n" + _dot_stuffed(header_of(message)) + b".\r\n")


def pop3_retr(d, argument):
    message = _pop3_message(d, argument)
    if message is None:
        d.send(b"-ERR keine solche Nachricht\r\n")
        return
    d.send(b"+OK %d Oktette\r\n" % len(message) + _dot_stuffed(message) + b".\r\n")


def pop3_quit(d, _):
    d.send(b"+OK bis bald\r\n")
    raise Stop()


def pop3_ok(d, _):
    d.send(b"+OK\r\n")


POP3 = {"CAPA": pop3_capa, "AUTH": pop3_auth, "USER": pop3_ok, "PASS": pop3_ok, "NOOP": pop3_ok,
        "LIST": pop3_list, "TOP": pop3_top, "RETR": pop3_retr, "DELE": pop3_ok, "RSET": pop3_ok,
        "QUIT": pop3_quit}


def _serve_commands(d, handlers, greeting, unknown):
    """A line protocol of one word and its argument a line: POP3 and SMTP."""
    d.send(greeting)
    while True:
        line = d.readline().decode("latin-1").rstrip("\r\n")
        d.server.record(line)
        command, _, argument = line.partition(" ")
        handler = handlers.get(command.upper())
        if handler is None:
            d.send(unknown)
        else:
            handler(d, argument)


def serve_pop3(d, handlers):
    _serve_commands(d, handlers, b"+OK feindlicher POP3-Server bereit\r\n", b"-ERR unbekannter Befehl\r\n")


# --- IMAP --------------------------------------------------------------------------------------------------

IMAP_CAPABILITIES = b"IMAP4rev1 AUTH=PLAIN SASL-IR"


def imap_capabilities(d):
    """options["imap_capabilities"] in place of the default; options["uidplus"]: the server offers UID EXPUNGE
    (RFC 4315)."""
    offered = d.options.get("imap_capabilities", IMAP_CAPABILITIES)
    return offered + (b" UIDPLUS" if d.options.get("uidplus") else b"")


class ImapCommand:
    def __init__(self, tag, name, argument):
        self.tag, self.name, self.argument = tag, name, argument

    def ok(self, d, text=b"erledigt"):
        d.send(self.tag + b" OK " + text + b"\r\n")


def _imap_uid(argument):
    """The UID a FETCH names, or the first of the set it names ("1:2,5")."""
    try:
        first = argument.split()[0]
        return int(first[:len(first) - len(first.lstrip("0123456789"))])
    except (ValueError, IndexError):
        return None


def imap_uids(argument, last):
    """The UIDs of the set a command names ("1:3,7"), up to the last one there is, in order."""
    uids = []
    for part in argument.split()[0].split(","):
        first, _, end = part.partition(":")
        try:
            low = int(first)
            high = last if end == "*" else int(end or first)
        except ValueError:
            continue
        uids.extend(range(max(low, 1), min(high, last) + 1))
    return uids


def imap_capability(d, c):
    d.send(b"* CAPABILITY " + imap_capabilities(d) + b"\r\n")
    c.ok(d)


def imap_authenticate(d, c):
    _sasl_response(d, c.argument.partition(b" ")[2])
    c.ok(d, b"angemeldet")


def imap_select(d, c, uidvalidity=1):
    d.send(b"* %d EXISTS\r\n* 0 RECENT\r\n* FLAGS (\\Deleted \\Seen)\r\n* OK [UIDVALIDITY %d] UIDs\r\n"
           % (len(mailbox_of(d)), uidvalidity))
    c.ok(d, b"[READ-ONLY] ausgewaehlt" if c.name == b"EXAMINE" else b"[READ-WRITE] ausgewaehlt")


def imap_search(d, c):
    d.send(b"* SEARCH " + b" ".join(b"%d" % n for n in range(1, len(mailbox_of(d)) + 1)) + b"\r\n")
    c.ok(d)


def imap_fetch_parts(c):
    """The UID and the body part asked ("HEADER" or "") of a UID FETCH."""
    uid = _imap_uid(c.argument.decode("latin-1"))
    part = b"HEADER" if b"[HEADER]" in c.argument.upper() else b""
    return uid, part


def imap_fetch(d, c, reverse=False):
    """Answers every UID of the set, in order (or the other way round)."""
    _, part = imap_fetch_parts(c)
    messages = mailbox_of(d)
    uids = imap_uids(c.argument.decode("latin-1"), len(messages))
    for uid in reversed(uids) if reverse else uids:
        data = header_of(messages[uid - 1]) if part == b"HEADER" else messages[uid - 1]
        d.send(b"* %d FETCH (UID %d BODY[%s] {%d}\r\n" % (uid, uid, part, len(data)) + data + b")\r\n")
    c.ok(d)


def picky_imap_fetch(d, c):
    """Headers in good order; whole messages as the options say: options["refused"] (UIDs) refused alone and
    in every window naming one, options["refuse_windows"] every window of several refused, options["left_out"]
    missing from a window's answer but brought alone, options["reverse"] a window answered last first."""
    _, part = imap_fetch_parts(c)
    uids = imap_uids(c.argument.decode("latin-1"), len(mailbox_of(d)))
    if part == b"HEADER":
        return imap_fetch(d, c)
    window = len(uids) > 1
    if set(uids) & d.options.get("refused", set()) or (window and d.options.get("refuse_windows")):
        d.send(c.tag + b" NO Nachricht gesperrt\r\n")
        return
    left_out = d.options.get("left_out", set()) if window else set()
    for uid in reversed(uids) if d.options.get("reverse") else uids:
        if uid not in left_out:
            message = mailbox_of(d)[uid - 1]
            d.send(b"* %d FETCH (UID %d BODY[] {%d}\r\n" % (uid, uid, len(message)) + message + b")\r\n")
    c.ok(d)


def imap_logout(d, c):
    d.send(b"* BYE bis bald\r\n")
    c.ok(d)
    raise Stop()


def imap_ok(d, c):
    c.ok(d)


IMAP = {"CAPABILITY": imap_capability, "AUTHENTICATE": imap_authenticate, "LOGIN": imap_ok, "NOOP": imap_ok,
        "SELECT": imap_select, "EXAMINE": imap_select, "SEARCH": imap_search, "FETCH": imap_fetch,
        "STORE": imap_ok, "CLOSE": imap_ok, "EXPUNGE": imap_ok, "LOGOUT": imap_logout}


def serve_imap(d, handlers):
    greeting = b"* OK [CAPABILITY " + imap_capabilities(d) + b"] feindlicher IMAP-Server bereit"
    d.send(d.options.get("imap_greeting", greeting) + b"\r\n")
    while True:
        line = d.readline().rstrip(b"\r\n")
        d.server.record(line.decode("latin-1"))
        tag, _, rest = line.partition(b" ")
        name, _, argument = rest.partition(b" ")
        if name.upper() == b"UID":  # UID FETCH, UID SEARCH, UID STORE: the UID form is the only one we speak
            name, _, argument = argument.partition(b" ")
        command = ImapCommand(tag, name.upper(), argument)
        handler = handlers.get(command.name.decode("latin-1"))
        if handler is None:
            d.send(tag + b" BAD unbekannter Befehl\r\n")
        else:
            handler(d, command)


# --- SMTP --------------------------------------------------------------------------------------------------

def smtp_ehlo(d, _):
    d.send(b"250-feindlich\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n")


def smtp_auth(d, argument):
    _sasl_response(d, argument.partition(" ")[2].encode("latin-1"), prompt=b"334 \r\n")
    d.send(b"235 2.7.0 angemeldet\r\n")


def smtp_data(d, _):
    d.send(b"354 Daten bitte\r\n")
    while d.readline() != b".\r\n":
        pass
    d.send(b"250 2.0.0 angenommen\r\n")


def smtp_quit(d, _):
    d.send(b"221 2.0.0 bis bald\r\n")
    raise Stop()


def smtp_ok(d, _):
    d.send(b"250 2.0.0 OK\r\n")


SMTP = {"EHLO": smtp_ehlo, "AUTH": smtp_auth, "MAIL": smtp_ok, "RCPT": smtp_ok, "DATA": smtp_data,
        "RSET": smtp_ok, "NOOP": smtp_ok, "QUIT": smtp_quit}


def serve_smtp(d, handlers):
    _serve_commands(d, handlers, b"220 feindlicher SMTP-Server bereit\r\n", b"502 5.5.2 unbekannter Befehl\r\n")


# --- HTTPS for EWS -----------------------------------------------------------------------------------------

class HttpRequest:
    def __init__(self, line, headers, body):
        self.line, self.headers, self.body = line, headers, body


def ews_answer(d, request):
    """Any request gets a SOAP fault: the hostile EWS server does nothing in good order."""
    body = (b'<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/'
            b'envelope/"><s:Body><s:Fault><faultcode>s:Client</faultcode><faultstring>nichts zu holen'
            b'</faultstring></s:Fault></s:Body></s:Envelope>')
    d.send(b"HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml; charset=utf-8\r\n"
           b"Content-Length: %d\r\n\r\n" % len(body) + body)


EWS = {"POST": ews_answer}

EWS_START = (b'<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/'
             b'envelope/"><s:Body><m:FindItemResponse xmlns:m="http://schemas.microsoft.com/exchange/'
             b'services/2006/messages"><m:ResponseMessages>')


def serve_ews(d, handlers):
    while True:
        line = d.readline().decode("latin-1").rstrip("\r\n")
        headers = {}
        while True:
            header = d.readline().decode("latin-1").rstrip("\r\n")
            if not header:
                break
            name, _, value = header.partition(":")
            headers[name.strip().lower()] = value.strip()
        body = d.reader.read(int(headers.get("content-length", "0")))
        d.server.record(line)
        if "authorization" in headers:
            d.server.credentials.append(headers["authorization"])
        method = line.partition(" ")[0]
        handlers.get(method, ews_answer)(d, HttpRequest(line, headers, body))


# --- the misbehaviour --------------------------------------------------------------------------------------

FILLER_LINE = b"X-Fuellung: " + b"x" * 66 + b"\r\n"


def endless_pop3_list(d, _):
    d.send(b"+OK unendlich viele Nachrichten\r\n")
    d.endless(b"".join(b"%d 1000\r\n" % n for n in range(1, 1001)))


def endless_pop3_top(d, _):
    d.send(b"+OK\r\nSubject: Bericht id: 1\r\n")
    d.endless(FILLER_LINE * 1000)


def trickle_pop3_top(d, _):
    d.send(b"+OK\r\n")
    d.endless(FILLER_LINE, slowly=True)


def endless_imap_literal(d, c):
    uid, part = imap_fetch_parts(c)
    d.send(b"* %d FETCH (UID %d BODY[%s] {99999999999}\r\nSubject: Bericht id: 1\r\n" % (uid, uid, part))
    d.endless(FILLER_LINE * 1000)


def trickle_imap_literal(d, c):
    uid, part = imap_fetch_parts(c)
    # Announced within the bounds: a literal announced beyond them is refused before any of it is waited for.
    d.send(b"* %d FETCH (UID %d BODY[%s] {1000000}\r\n" % (uid, uid, part))
    d.endless(FILLER_LINE, slowly=True)


def trickle_imap_message(d, c):
    """Headers in good order, whole messages trickling."""
    _, part = imap_fetch_parts(c)
    if part == b"HEADER":
        return imap_fetch(d, c)
    return trickle_imap_literal(d, c)


def flood_pop3_lines(d, _):
    d.endless(b"Dies ist keine Antwort, nur eine Zeile.\r\n" * 1000)


def flood_imap_untagged(d, c):
    d.endless(b"* OK Dies ist keine Antwort, nur eine Zeile.\r\n" * 1000)


def _keep_talking(d, line):
    """Lines that are no reply, for ever: at full speed, or slowly where options["rate"] is given."""
    if "rate" in d.options:
        d.endless(line, slowly=True)
    else:
        d.endless(line * 1000)


def endless_pop3_line(d, _):
    d.send(b"+OK\r\nSubject: ")
    d.endless(b"x" * 65536)


def endless_imap_line(d, c):
    uid, part = imap_fetch_parts(c)
    d.send(b"* %d FETCH (UID %d BODY[%s] " % (uid, uid, part))
    d.endless(b"x" * 65536)


def pop3_quit_without_reply(d, _):
    raise Stop()


def pop3_quit_refused(d, _):
    d.send(b"-ERR Loeschen fehlgeschlagen\r\n")
    raise Stop()


def imap_logout_without_reply(d, c):
    raise Stop()


def imap_logout_refused(d, c):
    d.send(c.tag + b" NO abgelehnt\r\n")
    raise Stop()


def _chunk(data):
    return b"%x\r\n" % len(data) + data + b"\r\n"


def _ews_chunked_start(d):
    d.send(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nTransfer-Encoding: chunked\r\n\r\n")
    d.send(_chunk(EWS_START))


def endless_ews_chunks(d, _):
    _ews_chunked_start(d)
    d.endless(_chunk(b"<!-- " + b"x" * 65000 + b" -->"))


def trickle_ews(d, _):
    _ews_chunked_start(d)
    d.endless(_chunk(b" " * 16), slowly=True)


def _quoted(d, form):
    """A form as the server quotes it: bare, or between the quotes of options["quotes"] (UTF-8)."""
    opening, closing = (q.encode("utf-8") for q in d.options.get("quotes", ("", "")))
    return opening + form + closing


def _quoted_forms(d, response):
    """A SASL PLAIN response as a careless server quotes it back: the blob, padded and not, and the password it
    holds, base64 and plain. A response that is no PLAIN blob is quoted as it came."""
    response = response.strip()
    forms = [response, response.rstrip(b"=")]
    try:
        password = base64.b64decode(response, validate=True).split(b"\0")[2]
    except (ValueError, IndexError):
        password = None
    if password is not None:
        encoded = base64.b64encode(password)
        forms += [encoded, encoded.rstrip(b"="), password]
    return b" ".join(_quoted(d, form) for form in forms)


def quoting_pop3_auth(d, argument):
    _, _, initial = argument.partition(" ")
    response = _sasl_response(d, initial.encode("latin-1"))
    d.send(b"-ERR [AUTH] Anmeldung abgelehnt fuer " + _quoted_forms(d, response) + b"\r\n")


def quoting_pop3_pass(d, argument):
    d.send(b"-ERR [AUTH] falsches Passwort " + _quoted(d, argument.encode("latin-1")) + b"\r\n")


def quoting_imap_authenticate(d, c):
    _, _, initial = c.argument.partition(b" ")
    response = _sasl_response(d, initial)
    d.send(c.tag + b" NO [AUTHENTICATIONFAILED] Anmeldung abgelehnt fuer " + _quoted_forms(d, response) + b"\r\n")


def quoting_imap_login(d, c):
    d.send(c.tag + b" NO [AUTHENTICATIONFAILED] falsche Anmeldung " + _quoted(d, c.argument) + b"\r\n")


def _imap_astrings(d, rest):
    """The astrings of a command's arguments (RFC 3501, with RFC 7888's "{n+}"): atoms, quoted strings and
    literals, reading a literal's bytes off the connection (asking for them with "+" where it must wait)."""
    values = []
    while rest:
        rest = rest.lstrip(b" ")
        if rest.startswith(b'"'):
            value, i = bytearray(), 1
            while rest[i:i + 1] != b'"':
                if rest[i:i + 1] == b"\\":
                    i += 1
                value += rest[i:i + 1]
                i += 1
            values.append(bytes(value))
            rest = rest[i + 1:]
        elif rest.startswith(b"{") and rest.endswith(b"}"):
            size = rest[1:-1]
            if not size.endswith(b"+"):
                d.send(b"+ weiter\r\n")
            values.append(d.reader.read(int(size.rstrip(b"+"))))
            rest = d.readline().rstrip(b"\r\n")
        else:
            value, _, rest = rest.partition(b" ")
            values.append(value)
    return values


def parsing_imap_login(d, c):
    user, password = _imap_astrings(d, c.argument)
    d.server.credentials.append((user.decode("utf-8"), password.decode("utf-8")))
    c.ok(d, b"angemeldet")


def _ews_reply(d, status, body):
    d.send(b"HTTP/1.1 %s\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: %d\r\n\r\n"
           % (status, len(body)) + body)


def bare_ews_fault(d, _):
    """A SOAP fault that says nothing: no faultcode, no faultstring, no detail."""
    _ews_reply(d, b"500 Internal Server Error",
               b'<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/'
               b'envelope/"><s:Body><s:Fault/></s:Body></s:Envelope>')


def bare_ews_error(d, request):
    """A response message of class Error without a text or a response code, for whatever was asked."""
    operation = request.headers.get("soapaction", "").strip('"').rpartition("/")[2] or "CreateItem"
    body = (b'<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/'
            b'envelope/"><s:Body><m:%sResponse xmlns:m="http://schemas.microsoft.com/exchange/services/2006/'
            b'messages"><m:ResponseMessages><m:%sResponseMessage ResponseClass="Error"/></m:ResponseMessages>'
            b'</m:%sResponse></s:Body></s:Envelope>') % ((operation.encode("latin-1"),) * 3)
    _ews_reply(d, b"200 OK", body)


# --- a refused access token: the error as a base64 JSON challenge (options["refusal"]), the client's answer
# to it kept in sasl_answers, then the refusal ------------------------------------------------------------
TOKEN_REFUSAL = b'{"status":"400","schemes":"Bearer","scope":"https://outlook.office.com/IMAP.AccessAsUser.All"}'


def _token_challenge(d, initial):
    _sasl_response(d, initial)
    d.send(b"+ " + base64.b64encode(d.options.get("refusal", TOKEN_REFUSAL)) + b"\r\n")
    d.server.sasl_answers.append(d.readline().rstrip(b"\r\n").decode("latin-1"))


def refused_token_pop3_auth(d, argument):
    _token_challenge(d, argument.partition(" ")[2].encode("latin-1"))
    d.send(b"-ERR [AUTH] Authentication failed\r\n")


def refused_token_imap_authenticate(d, c):
    _token_challenge(d, c.argument.partition(b" ")[2])
    d.send(c.tag + b" NO [AUTHENTICATIONFAILED] Authentication failed.\r\n")


MODES = {
    "good": {},
    "refused-token": {("pop3", "AUTH"): refused_token_pop3_auth, ("imap", "AUTHENTICATE"): refused_token_imap_authenticate},
    "endless-list": {("pop3", "LIST"): endless_pop3_list},
    "endless-top": {("pop3", "TOP"): endless_pop3_top},
    "endless-literal": {("imap", "FETCH"): endless_imap_literal},
    "endless-chunks": {("ews", "POST"): endless_ews_chunks},
    # Reply lines that never end the reply: libcurl reads them until its reply time-out.
    "flood-lines": {("pop3", "LIST"): flood_pop3_lines, ("imap", "SEARCH"): flood_imap_untagged,
                    ("smtp", "EHLO"): lambda d, _: d.endless(b"250-Dies ist keine Antwort\r\n" * 1000)},
    "trickle": {("pop3", "TOP"): trickle_pop3_top, ("imap", "FETCH"): trickle_imap_literal,
                ("ews", "POST"): trickle_ews},
    "trickle-messages": {("pop3", "RETR"): trickle_pop3_top, ("imap", "FETCH"): trickle_imap_message},
    # A login refused with the credential quoted back, in every form it was sent or holds; with
    # options["quotes"] (an opening and a closing text) each form stands between them.
    "quote-credential": {("pop3", "AUTH"): quoting_pop3_auth, ("pop3", "PASS"): quoting_pop3_pass,
                         ("imap", "AUTHENTICATE"): quoting_imap_authenticate, ("imap", "LOGIN"): quoting_imap_login},
    # LOGIN read as a server reads it (atoms, quoted strings, literals); with options["imap_capabilities"]
    # offering no AUTH=PLAIN, a plain login must come this way.
    "parsed-login": {("imap", "LOGIN"): parsing_imap_login},
    # Keeps talking and never answers: lines that are no reply, an untagged OK, a continued SMTP reply.
    "keepalive": {("pop3", "TOP"): lambda d, _: _keep_talking(d, b"Kein Status, nur ein Lebenszeichen\r\n"),
                  ("imap", "FETCH"): lambda d, _: _keep_talking(d, b"* OK keepalive\r\n"),
                  ("smtp", "EHLO"): lambda d, _: _keep_talking(d, b"250-keepalive\r\n")},
    # A reply line that never ends: no line feed at all.
    "endless-line": {("pop3", "TOP"): endless_pop3_line, ("imap", "FETCH"): endless_imap_line},
    # The mailbox is renumbered between the listing (EXAMINE) and the deletion (SELECT).
    "renumbered": {("imap", "SELECT"): lambda d, c: imap_select(d, c, uidvalidity=2)},
    # The goodbye after the deletions fails: no reply at all, or a refusal; the connection ends either way.
    "lost-goodbye": {("pop3", "QUIT"): pop3_quit_without_reply, ("imap", "LOGOUT"): imap_logout_without_reply},
    "refused-goodbye": {("pop3", "QUIT"): pop3_quit_refused, ("imap", "LOGOUT"): imap_logout_refused},
    # The headers of a window answered last first.
    "reversed-window": {("imap", "FETCH"): lambda d, c: imap_fetch(d, c, reverse=True)},
    # Whole messages not brought as asked: see picky_imap_fetch.
    "picky-messages": {("imap", "FETCH"): picky_imap_fetch},
    "bare-fault": {("ews", "POST"): bare_ews_fault},
    "bare-error": {("ews", "POST"): bare_ews_error},
}

PROTOCOLS = {"pop3": (POP3, serve_pop3), "imap": (IMAP, serve_imap), "smtp": (SMTP, serve_smtp),
             "ews": (EWS, serve_ews)}


class _TcpServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # a client that went away is no failure of the server


class HostileServer:
    """protocol: "pop3", "imap", "smtp" or "ews" (HTTPS, needs tls=(cert, key)); mode: a key of MODES."""

    def __init__(self, protocol, mode, tls=None, **options):
        defaults, self._serve = PROTOCOLS[protocol]
        overrides = {command: handler for (proto, command), handler in MODES[mode].items() if proto == protocol}
        self.handlers = {**defaults, **overrides}
        self.protocol, self.mode, self.options = protocol, mode, options
        self.commands = []     # every command line (the request line for HTTP), in order
        self.credentials = []  # what the client logged in with: SASL responses, Authorization headers
        self.sasl_answers = []  # what the client answered a SASL error challenge with
        self.bytes_sent = 0    # of the endless replies
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self._context = None
        if tls is not None:
            self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self._context.load_cert_chain(*tls)
        outer = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                outer._handle(self.request)

        self._server = _TcpServer(("127.0.0.1", free_port()), Handler)
        self.port = self._server.server_address[1]
        self.url = f"https://127.0.0.1:{self.port}"
        self._thread = None

    def record(self, line):
        with self.lock:
            self.commands.append(line)

    def _handle(self, connection):
        try:
            if self._context is not None:
                connection = self._context.wrap_socket(connection, server_side=True)
            connection.settimeout(30)
            self._serve(Dialogue(self, connection), self.handlers)
        except (Stop, OSError, ssl.SSLError):
            pass
        finally:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def start(self):
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.1},
                                        daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self.stopping.set()
        self._server.shutdown()
        self._server.server_close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def decoded_plain(response):
    """The user and password of a SASL PLAIN response, for tests that look for them."""
    _, user, password = base64.b64decode(response).split(b"\0", 2)
    return user.decode(), password.decode()

