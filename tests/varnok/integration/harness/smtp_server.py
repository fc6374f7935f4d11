"""SMTP servers for the tests: aiosmtpd in a thread on a free loopback port (plain, STARTTLS, implicit TLS,
AUTH PLAIN/LOGIN or a mechanism no client speaks, refused recipients with lasting or temporary codes, a
refusal that quotes the credential it was sent, fault modes), and a socket that accepts and never says a word.

    def test_x(smtp_server):
        server = smtp_server(mode="starttls", user="u", password="p", refuse={"bad@example.org"})
        ... send to 127.0.0.1:server.port ...
        server.messages[0].message["Subject"]
"""
import base64
import dataclasses
import email
import email.policy
import socket
import ssl
import threading
import warnings

import pytest
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

from .ports import free_port

# AUTH without TLS is what the plain-text login tests are for.
warnings.filterwarnings("ignore", "Requiring AUTH while not requiring TLS")

MODES = ("plain", "starttls", "tls")
FAULTS = (None, "greet421", "reject_data", "drop_data", "drop_at_data")
# XUNKNOWN: offered, spoken by no client. DIGEST-MD5: offered, noted and refused (a client must not pick it).
MECHANISMS = ("PLAIN", "LOGIN", "XUNKNOWN", "DIGEST-MD5")
REFUSALS = {
    550: "550 5.1.1 <{}>: Empfaenger unbekannt",
    450: "450 4.2.1 <{}>: Postfach voruebergehend nicht erreichbar",
    452: "452 4.5.3 <{}>: Zu viele Empfaenger",
}


@dataclasses.dataclass
class Received:
    """One message as the server took it: envelope and the raw bytes."""
    mail_from: str
    rcpt_tos: list
    data: bytes

    @property
    def message(self):
        return email.message_from_bytes(self.data, policy=email.policy.default)


class _Handler:
    def __init__(self, server):
        self.server = server

    async def handle_EHLO(self, smtp, session, envelope, hostname, responses):
        with self.server.lock:
            self.server.greetings += 1
        session.host_name = hostname
        return responses

    async def handle_QUIT(self, smtp, session, envelope):
        with self.server.lock:
            self.server.quits += 1
        if self.server.on_quit is not None:
            self.server.on_quit()
        return "221 Bye"

    async def handle_RCPT(self, smtp, session, envelope, address, rcpt_options):
        code = self.server.refuse.get(address.lower())
        if code is not None:
            return REFUSALS[code].format(address)
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def auth_XUNKNOWN(self, smtp, args):
        return AuthResult(success=False, handled=False)

    async def auth_DIGEST__MD5(self, smtp, args):
        with self.server.lock:
            self.server.auth_attempts.append(("DIGEST-MD5", None))
        return AuthResult(success=False, handled=False)

    async def handle_DATA(self, smtp, session, envelope):
        if self.server.fault == "reject_data":
            return "554 5.6.0 Nachricht abgelehnt"
        with self.server.lock:
            self.server.messages.append(Received(envelope.mail_from, list(envelope.rcpt_tos),
                                                 bytes(envelope.original_content)))
        return "250 OK gespeichert"


def _session_class(server):
    class Session(SMTP):
        async def _handle_client(self):
            if server.fault == "greet421":
                await self.push("421 4.3.2 Dienst nicht verfuegbar")
                self.transport.close()
                return
            await super()._handle_client()

        async def smtp_DATA(self, arg):
            if server.fault == "drop_at_data":
                self.transport.abort()
                return
            if server.fault != "drop_data":
                return await super().smtp_DATA(arg)
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await self._reader.read(64)
            self.transport.abort()

    return Session


class _Controller(Controller):
    def __init__(self, server, **kwargs):
        self._server = server
        super().__init__(_Handler(server), **kwargs)

    def factory(self):
        return _session_class(self._server)(self.handler, **self.SMTP_kwargs)

    def _trigger_server(self):
        # The readiness probe must speak TLS as a client would; a greeting-refusing server needs no probe.
        if self._server.mode == "tls":
            client = ssl.create_default_context()
            client.check_hostname, client.verify_mode = False, ssl.CERT_NONE
            with socket.create_connection((self.hostname, self.port), 2.0) as raw, \
                    client.wrap_socket(raw, server_hostname=self.hostname) as s:
                s.recv(1024)
            return
        super()._trigger_server()


class SmtpServer:
    """mode: plain, starttls (STARTTLS offered and required) or tls (implicit TLS).
    user/password: AUTH PLAIN and LOGIN required; mechanisms limits what is offered (of MECHANISMS); without a
    user no AUTH is offered and mail is taken from anyone. quote: a refused login is answered with a 535 that
    quotes the credential in every form (the AUTH PLAIN blob, base64 and plain password, padded or not).
    refuse: recipient addresses answered with 550, or a dict from address to its code (550, 450, 452).
    fault: greet421, reject_data, drop_data, drop_at_data (the connection ends on DATA, before any reply).
    rogue: serve a certificate that the test CA did not sign. port: a fixed port instead of a free one.
    on_quit: called on the server's thread when a QUIT arrives, before it is answered."""

    def __init__(self, pki, mode="plain", user=None, password=None, mechanisms=None, refuse=(), fault=None,
                 rogue=False, port=None, quote=False, on_quit=None):
        assert mode in MODES and fault in FAULTS
        self.pki, self.mode, self.fault, self.quote, self.on_quit = pki, mode, fault, quote, on_quit
        self.user, self.password = user, password
        codes = refuse if isinstance(refuse, dict) else dict.fromkeys(refuse, 550)
        assert set(codes.values()) <= set(REFUSALS)
        self.refuse = {address.lower(): code for address, code in codes.items()}
        self.lock = threading.Lock()
        self.messages = []
        self.greetings = 0  # EHLOs seen: a client that connected and spoke
        self.quits = 0
        self.auth_attempts = []  # (mechanism, login) of every AUTH the server saw
        self.port = port or free_port()
        kwargs = dict(hostname="127.0.0.1", port=self.port, data_size_limit=200 * 1024 * 1024,
                      server_hostname="localhost", ready_timeout=10)
        if mode != "plain":
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            prefix = "rogue_" if rogue else ""
            context.load_cert_chain(pki[prefix + "cert"], pki[prefix + "key"])
            if mode == "tls":
                kwargs["ssl_context"] = context
            else:
                kwargs.update(tls_context=context, require_starttls=True)
        if user is not None:
            offered = {"PLAIN", "LOGIN"} if mechanisms is None else set(mechanisms)
            assert offered <= set(MECHANISMS)
            kwargs.update(authenticator=self._authenticate, auth_required=True, auth_require_tls=False,
                          auth_exclude_mechanism=[m for m in MECHANISMS if m not in offered])
        else:
            kwargs.update(auth_exclude_mechanism=["XUNKNOWN", "DIGEST-MD5"])
        self._controller = _Controller(self, **kwargs)

    def _authenticate(self, smtp, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode() if isinstance(auth_data, LoginPassword) else None
        with self.lock:
            self.auth_attempts.append((mechanism, login))
        if (isinstance(auth_data, LoginPassword) and auth_data.login == self.user.encode()
                and auth_data.password == self.password.encode()):
            return AuthResult(success=True)
        if self.quote and isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False, message=self._quoting_refusal(auth_data))
        return AuthResult(success=False, handled=False)

    @staticmethod
    def _quoting_refusal(auth_data):
        """What a careless server says: the credential back, in every form it could have been sent."""
        login, password = auth_data.login, auth_data.password
        blob = base64.b64encode(b"\0" + login + b"\0" + password).decode()
        encoded = base64.b64encode(password).decode()
        forms = [blob, blob.rstrip("="), encoded, encoded.rstrip("="), password.decode("latin-1")]
        return "535 5.7.8 Anmeldung abgelehnt fuer " + " ".join(forms)

    def start(self):
        self._controller.start()
        return self

    def stop(self):
        self._controller.stop()


class SilentServer:
    """Accepts connections and never answers, until stopped. falls_silent_at: speaks SMTP until that command
    (a command word, or "." for the end of the data), then answers nothing more and notes what still arrives."""

    def __init__(self, falls_silent_at=None):
        self.port = free_port()
        self.falls_silent_at = falls_silent_at
        self.after_silence = []
        self._listener = socket.create_server(("127.0.0.1", self.port))
        self._accepted = []
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)

    def _serve(self):
        self._listener.settimeout(0.2)
        while not self._stopped.is_set():
            try:
                connection, _ = self._listener.accept()
                self._accepted.append(connection)
                if self.falls_silent_at:
                    threading.Thread(target=self._talk, args=(connection,), daemon=True).start()
            except (socket.timeout, OSError):
                continue

    def _talk(self, connection):
        try:
            connection.sendall(b"220 varnok-test\r\n")
            silent = in_data = False
            for raw in connection.makefile("rb"):
                line = raw.decode("latin-1").rstrip("\r\n")
                if in_data and line != ".":
                    continue
                in_data = False
                word = line.split(" ")[0].split(":")[0].upper()
                if silent:
                    self.after_silence.append(word)
                    continue
                if word == self.falls_silent_at:
                    silent = True
                    continue
                in_data = word == "DATA"
                connection.sendall(b"354 go\r\n" if in_data else b"250 ok\r\n")
        except (OSError, ValueError):
            pass

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stopped.set()
        self._thread.join(5)
        for connection in self._accepted:
            connection.close()
        self._listener.close()


@pytest.fixture
def smtp_server(pki):
    """A factory: smtp_server(mode=..., user=..., ...) starts a server that stops after the test."""
    servers = []

    def start(**options):
        server = SmtpServer(pki, **options).start()
        servers.append(server)
        return server

    yield start
    for server in servers:
        server.stop()


@pytest.fixture
def silent_server():
    server = SilentServer().start()
    yield server
    server.stop()


def send_record(server, **fields):
    """A send-server record for a harness server (plain, no login unless fields say otherwise)."""
    from .host import MailServerParamsSend, make_record
    values = dict(Server="127.0.0.1", Port=server.port, UseSSL=False, UseAuthentication=False)
    values.update(fields)
    return make_record(MailServerParamsSend, **values)


def content_record(**fields):
    """A content record; string fields not named stay absent."""
    from .host import MailContentInfo, make_record
    values = dict(From="absender@example.org", To="empfaenger@example.org", Subject="Test", TextBody="Hallo")
    values.update(fields)
    return make_record(MailContentInfo, **{k: v for k, v in values.items() if v is not ...})


def main():
    """Serves for a test in another process: prints the port, serves until stdin closes, then reports
    "greetings N", "quits N", "auth MECHANISM LOGIN" and "message FROM TO,TO FILE" lines (bytes in FILE)."""
    import argparse
    import logging
    import os
    import sys
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    warnings.simplefilter("ignore", DeprecationWarning)
    parser = argparse.ArgumentParser()
    parser.add_argument("--spool", required=True)
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--fault")
    args = parser.parse_args()
    server = SmtpServer(None, user=args.user, password=args.password, refuse=args.refuse, fault=args.fault).start()
    print(server.port, flush=True)
    sys.stdin.read()
    server.stop()
    print(f"greetings {server.greetings}")
    print(f"quits {server.quits}")
    for mechanism, login in server.auth_attempts:
        print(f"auth {mechanism} {login}")
    for number, received in enumerate(server.messages):
        path = os.path.join(args.spool, f"{number}.eml")
        with open(path, "wb") as f:
            f.write(received.data)
        print(f"message {received.mail_from or '<>'} {','.join(received.rcpt_tos)} {path}")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
