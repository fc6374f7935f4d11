"""The common ways a connection fails, each told in German of its own: no connection, an unknown name, no TLS, no
STARTTLS, a certificate nobody vouches for, a server that falls silent, one that hangs up and one whose reply
never ends. libcurl's English stays out of every text, the place reads "Class::Function (File.cpp:N)", and where
nothing was exchanged the conversation holds the connection's facts in German."""
import re
import socket
import threading

import pytest

from harness.dovecot import dovecot_rogue  # noqa: F401 (fixture)
from harness.host import MailServerParamsGet, MailServerParamsSend, failed_check_sections, make_record
from harness.ports import free_port
from harness.smtp_server import SilentServer, content_record, send_record, smtp_server  # noqa: F401

# What libcurl says in its own words, in its error buffer and in its notes.
ENGLISH = ["Couldn't", "Could not", "not supported", "errno", "Too large", "Trying", "CAfile", "CApath",
           "Connected to", "timed out", "Failed", "failed:", "refused", "SSL certificate", "response reading",
           "Operation", "Closing connection", "Connection #", "STARTTLS not", "host name", "left intact"]
PLACE = re.compile(r"^bei \w+::\w+ \(\w+\.cpp:\d+\)$")
POP3 = 0


class HangingUp:
    """Greets, then answers EHLO with `reply` (bytes, or a callable that writes to the socket) and closes."""

    def __init__(self, reply):
        self.reply = reply
        self.port = free_port()
        self._listener = socket.create_server(("127.0.0.1", self.port))
        self._listener.settimeout(0.2)
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stopped.is_set():
            try:
                connection, _ = self._listener.accept()
            except (socket.timeout, OSError):
                continue
            threading.Thread(target=self._talk, args=(connection,), daemon=True).start()

    def _talk(self, connection):
        with connection:
            try:
                connection.settimeout(10)
                connection.sendall(b"220 varnok-test ESMTP\r\n")
                connection.recv(1024)
                if callable(self.reply):
                    self.reply(connection, self._stopped)
                else:
                    connection.sendall(self.reply)
            except OSError:
                pass

    def stop(self):
        self._stopped.set()
        self._thread.join(5)
        self._listener.close()


def endless_ehlo(connection, stopped):
    """Continuation lines for ever: the reply never ends."""
    line = b"250-" + b"x" * 1000 + b"\r\n"
    while not stopped.is_set():
        connection.sendall(line * 64)


@pytest.fixture
def hanging_up():
    servers = []

    def start(reply):
        server = HangingUp(reply)
        servers.append(server)
        return server

    yield start
    for server in servers:
        server.stop()


def assert_german_description(text, kind, message):
    lines = text.split("\r\n")
    assert lines[0] == kind, text
    assert lines[1] == message, text
    assert PLACE.match(lines[2]), text
    for word in ENGLISH:
        assert word not in text, (word, text)


def send_cases(smtp_server, silent_server, hanging_up):
    closed = free_port()
    plain = smtp_server()
    rogue = smtp_server(mode="starttls", rogue=True)  # implicit TLS only on 465
    silent = silent_server
    hung = hanging_up(b"")
    flooding = hanging_up(endless_ehlo)
    return [
        (dict(Server="127.0.0.1", Port=closed), "SocketException",
         f"Keine Verbindung zum Server 127.0.0.1:{closed}: der Server nimmt keine Verbindung an "
         "(Verbindung abgelehnt)"),
        (dict(Server="varnok-test.invalid", Port=25), "SocketException",
         "Keine Verbindung zum Server varnok-test.invalid:25: der Servername ist unbekannt (er lässt sich nicht "
         "auflösen)"),
        (dict(Server="127.0.0.1", Port=plain.port, UseSSL=True), "SocketException",
         f"Der Server 127.0.0.1:{plain.port} bietet keine verschlüsselte Verbindung (STARTTLS) an"),
        (dict(Server="127.0.0.1", Port=rogue.port, UseSSL=True), "SocketException",
         f"Keine sichere Verbindung zum Server 127.0.0.1:{rogue.port} möglich: das Zertifikat des Servers ist von "
         "keiner vertrauenswürdigen Stelle ausgestellt"),
        (dict(Server="127.0.0.1", Port=silent.port), "SocketException",
         f"Zeitüberschreitung: der Server 127.0.0.1:{silent.port} hat nicht rechtzeitig geantwortet"),
        (dict(Server="127.0.0.1", Port=hung.port), "SmtpTerminatedException",
         f"Der Server 127.0.0.1:{hung.port} hat die Verbindung beendet"),
        (dict(Server="127.0.0.1", Port=flooding.port), "MailException",
         f"Die Antwort des Servers 127.0.0.1:{flooding.port} ist zu groß: mehr als 300 KiB Antwortzeilen auf "
         "einen Schritt; die Verbindung wurde beendet"),
    ]


@pytest.fixture
def silent(pki):
    server = SilentServer().start()
    yield server
    server.stop()


def test_each_common_failure_of_a_send_and_a_send_check_has_a_german_text(varnok, smtp_server, silent,
                                                                          hanging_up):
    for fields, kind, message in send_cases(smtp_server, silent, hanging_up):
        record = make_record(MailServerParamsSend, **fields)
        ok, sent = varnok.send_mail(record, content_record())
        assert ok == 0
        assert_german_description(sent, kind, message)
        ok, checked = varnok.check_send(record)
        reason, _, conversation = failed_check_sections(checked)
        assert ok == 0 and reason == sent
        for word in ENGLISH:
            assert word not in conversation, (word, conversation)


@pytest.mark.parametrize("server, port, expected", [
    ("127.0.0.1", None, "* Verbindungsaufbau zu 127.0.0.1:{port}\r\n"
                        "* Verbindung zu 127.0.0.1, Port {port} fehlgeschlagen: Verbindung abgelehnt\r\n"),
    ("varnok-test.invalid", 110, "* Der Name varnok-test.invalid ist unbekannt\r\n"),
], ids=["refused", "unknown-name"])
def test_before_any_exchange_the_conversation_holds_the_connection_facts_in_german(varnok, server, port,
                                                                                   expected):
    port = port or free_port()
    ok, checked = varnok.check_get(make_record(MailServerParamsGet, Server=server, Port=port, User="u",
                                               Password="Geheim-1", Protocol=POP3))
    reason, _, conversation = failed_check_sections(checked)
    assert ok == 0 and reason.startswith("SocketException\r\n")
    assert conversation.startswith(expected.format(port=port)), conversation
    for word in ENGLISH:
        assert word not in checked, (word, checked)


def test_a_certificate_nobody_vouches_for_is_named_on_the_mailbox_side_too(varnok, dovecot_rogue):
    box = dovecot_rogue.add_user()
    ok, checked = varnok.check_get(make_record(MailServerParamsGet, Server="127.0.0.1", Port=dovecot_rogue.pop3,
                                               User=box.name, Password=box.password, Protocol=POP3, UseSSL=True))
    reason, _, conversation = failed_check_sections(checked)
    assert ok == 0
    assert_german_description(reason, "SocketException",
                              "Keine sichere Verbindung zum POP3-Server 127.0.0.1 möglich: das Zertifikat des "
                              "Servers ist von keiner vertrauenswürdigen Stelle ausgestellt")
    assert "STLS" in conversation  # the dialogue before the handshake
    for word in ENGLISH:
        assert word not in conversation, (word, conversation)
