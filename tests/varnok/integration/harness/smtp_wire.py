"""An SMTP server on a free loopback port whose conduct on the wire a test sets: how it ends lines and the
data, what it answers to a step, when it reads and when it stops reading. It takes mail from anyone (no AUTH,
no TLS) and keeps what it was sent.

    with WireSmtp(lax=True) as server:
        ... send or forward to 127.0.0.1:server.port ...
        server.messages   # the data of each DATA, as the server took it (dot-stuffing undone)
        server.commands   # every command line, in order, without its line end

A handler is a function (conversation, argument) that answers one command; `handlers` replaces the default
ones by command word. lax=True makes a server of the kind that SMTP smuggling abuses: a line ends at CR LF,
at a bare LF or at a bare CR, and a line "." so ended ends the data; what follows is read as commands.
"""
import re
import socketserver
import threading

from .ports import free_port

STRICT_LINE = re.compile(rb"\r\n")
LAX_LINE = re.compile(rb"\r\n|\r|\n")
STRICT_START = rb"(?:^|(?<=\r\n))\."
LAX_START = rb"(?:^|(?<=[\r\n]))\."
STRICT_END = re.compile(STRICT_START + rb"\r\n")
LAX_END = re.compile(LAX_START + rb"(?:\r\n|\r|\n)")


class Stop(Exception):
    """The client went away or the server stops."""


class Conversation:
    """One connection: its lines and data as the server's rules cut them, and bytes out."""

    def __init__(self, server, connection):
        self.server, self.connection = server, connection
        self.pending = b""

    def _more(self):
        if self.server.stopping.is_set():
            raise Stop()
        try:
            chunk = self.connection.recv(65536)
        except OSError:
            raise Stop() from None
        if not chunk:
            raise Stop()
        self.pending += chunk

    def line(self):
        pattern = LAX_LINE if self.server.lax else STRICT_LINE
        while True:
            found = pattern.search(self.pending)
            # A CR at the end of what came may be the start of a CR LF.
            if found and not (self.server.lax and found.group() == b"\r" and found.end() == len(self.pending)):
                line, self.pending = self.pending[:found.start()], self.pending[found.end():]
                return line
            self._more()

    def data(self):
        """The message data up to the end of data, its dots unstuffed, as this server's rules read it."""
        pattern = LAX_END if self.server.lax else STRICT_END
        while True:
            found = pattern.search(self.pending)
            if found:
                data, self.pending = self.pending[:found.start()], self.pending[found.end():]
                return re.sub(LAX_START if self.server.lax else STRICT_START, b"", data)
            self._more()

    def read_some(self, size):
        """At least one byte and at most size of what the client sent, as it came."""
        while not self.pending:
            self._more()
        taken, self.pending = self.pending[:size], self.pending[size:]
        return taken

    def send(self, data):
        if self.server.stopping.is_set():
            raise Stop()
        try:
            self.connection.sendall(data)
        except OSError:
            raise Stop() from None


def ehlo(c, _):
    offers = [b"250-wire", b"250-8BITMIME"] + ([b"250-PIPELINING"] if c.server.pipelining else [])
    c.send(b"\r\n".join(offers) + b"\r\n250 SMTPUTF8\r\n")


def ok(c, _):
    c.send(b"250 2.0.0 OK\r\n")


def data(c, _):
    c.send(b"354 Daten bitte\r\n")
    message = c.data()
    with c.server.lock:
        c.server.messages.append(message)
    c.send(b"250 2.0.0 angenommen\r\n")


def quit_(c, _):
    c.send(b"221 2.0.0 bis bald\r\n")
    raise Stop()


HANDLERS = {"EHLO": ehlo, "HELO": ok, "MAIL": ok, "RCPT": ok, "DATA": data, "RSET": ok, "NOOP": ok,
            "QUIT": quit_}


class _TcpServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # a client that went away is no failure of the server


class WireSmtp:
    """lax: lines and the end of data as a careless server reads them (see above). pipelining: offer
    PIPELINING. handlers: command word to handler."""

    def __init__(self, lax=False, pipelining=False, handlers=None):
        self.lax, self.pipelining = lax, pipelining
        self.handlers = {**HANDLERS, **(handlers or {})}
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.messages = []
        self.commands = []
        outer = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                outer._serve(self.request)

        self._server = _TcpServer(("127.0.0.1", free_port()), Handler)
        self.port = self._server.server_address[1]
        self._thread = None

    def _serve(self, connection):
        connection.settimeout(60)
        c = Conversation(self, connection)
        try:
            c.send(b"220 wire SMTP bereit\r\n")
            while True:
                line = c.line()
                with self.lock:
                    self.commands.append(line.decode("latin-1"))
                word, _, argument = line.decode("latin-1").partition(" ")
                handler = self.handlers.get(word.upper())
                if handler is None:
                    c.send(b"502 5.5.2 unbekannter Befehl\r\n")
                else:
                    handler(c, argument)
        except Stop:
            pass
        finally:
            try:
                connection.close()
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
