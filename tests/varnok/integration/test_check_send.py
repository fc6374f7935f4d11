"""The send check through its export, against aiosmtpd and a server that refuses at the greeting."""
import base64
import socket
import threading
import time

import pytest

from harness.host import MailServerParamsSend, failed_check_sections, make_record
from harness.ports import free_port
from harness.smtp_server import send_record, silent_server, smtp_server  # noqa: F401 (fixtures)


class RefusingGreeter:
    """Answers every connection with 554 at the greeting, then 221 to whatever comes, and closes."""

    GREETING = b"554 5.3.2 Kein Dienst fuer diese Adresse\r\n"

    def __init__(self):
        self.port = free_port()
        self.connections = 0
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
            self.connections += 1
            with connection:
                connection.settimeout(5)
                connection.sendall(self.GREETING)
                try:
                    if connection.recv(1024):
                        connection.sendall(b"221 Bye\r\n")
                except OSError:
                    pass

    def stop(self):
        self._stopped.set()
        self._thread.join(5)
        self._listener.close()


@pytest.fixture
def refusing_greeter():
    server = RefusingGreeter()
    yield server
    server.stop()


def password_forms(user, password):
    return [password, base64.b64encode(password.encode()).decode(),
            base64.b64encode(f"\0{user}\0{password}".encode()).decode()]


@pytest.mark.parametrize("mode,login", [("plain", False), ("plain", True), ("starttls", True)])
def test_settings_that_work_pass_and_send_nothing(varnok, smtp_server, trace, mode, login):
    user, password = ("pruefer", "Geheim-Senden") if login else (None, None)
    server = smtp_server(mode=mode, user=user, password=password)
    fields = dict(UseSSL=mode != "plain", UseAuthentication=login)
    if login:
        fields.update(User=user, Password=password)
    ok, text = varnok.check_send(send_record(server, **fields))
    assert (ok, text) == (1, "")
    assert server.messages == []
    assert server.greetings >= 1
    if login:
        assert ("PLAIN", user) in server.auth_attempts or ("LOGIN", user) in server.auth_attempts
    log = trace.text()
    assert "CheckConnectSend" in log
    if login:
        assert not any(form in log for form in password_forms(user, password))


def test_wrong_credentials_give_the_servers_reply_parameters_and_conversation(varnok, smtp_server, trace):
    server = smtp_server(user="pruefer", password="Geheim-Richtig")
    wrong = "Geheim-Falsch"
    ok, text = varnok.check_send(send_record(server, UseAuthentication=True, User="pruefer", Password=wrong))
    assert ok == 0
    reason, summary, conversation = failed_check_sections(text)
    assert reason.startswith("535")  # the server error message itself, not a failure description
    assert {"Port: %d" % server.port, "Protokoll: SMTP", "Anleldung erforderlich: True",
            "Passwort: ********"} <= set(summary)
    assert text.count("Kommunikation:") == 1
    assert "AUTH" in conversation and "535" in conversation
    for form in password_forms("pruefer", wrong):
        assert form not in text and form not in trace.text()


def test_554_at_the_greeting_fails_with_the_reply(varnok, refusing_greeter):
    ok, text = varnok.check_send(make_record(MailServerParamsSend, Server="127.0.0.1", Port=refusing_greeter.port,
                                             UseSSL=False, UseAuthentication=False))
    assert ok == 0
    reason, summary, conversation = failed_check_sections(text)
    assert "554 5.3.2 Kein Dienst" in reason
    assert "Protokoll: SMTP" in summary
    assert conversation.startswith("554 5.3.2 Kein Dienst")
    assert text.count("Kommunikation:") == 1


def test_unknown_host_and_closed_port_fail_with_the_failure_description(varnok):
    for server, port in (("nohost.invalid", 25), ("127.0.0.1", free_port())):
        ok, text = varnok.check_send(make_record(MailServerParamsSend, Server=server, Port=port, UseSSL=False,
                                                 UseAuthentication=False))
        assert ok == 0
        reason, summary, _ = failed_check_sections(text)
        assert reason.startswith("SocketException\r\n"), text
        assert f"Server: {server}" in summary
        assert text.count("Kommunikation:") <= 1


def test_a_server_that_never_answers_ends_with_the_time_out(varnok, silent_server):
    started = time.monotonic()
    ok, text = varnok.check_send(send_record(silent_server))
    assert time.monotonic() - started < 120  # came back at all
    assert ok == 0
    assert "Aktuelle Parameter:" in text


def test_port_777_is_checked_as_ews(varnok):
    host_record = make_record(MailServerParamsSend, Server="127.0.0.1", Port=777, UseSSL=False,
                              UseAuthentication=False)
    ok, text = varnok.check_send(host_record)
    if ok:
        assert text == ""
    else:
        _, summary, _ = failed_check_sections(text)
        assert "Port: 0" in summary and "Protokoll: ExchangeEWS" in summary
    assert host_record.Port == 777


def test_absent_record_gives_the_bare_text_and_is_traced_before_the_test(varnok, trace):
    ok, text = varnok.check_send(None)
    assert (ok, text) == (0, "CheckConnectSend: MailServerParamsSend ist null")
    traced = trace.index(r"^CheckConnectSend\.cpp:\d+ CheckConnectSend \[Eingabe\]: <null>$")
    result = trace.index(r"(?s)CheckMailServerConnectionSend \[Ergebnis, Fehler\]: .*MailServerParamsSend ist null")
    assert traced is not None and result is not None and traced < result, trace.entries()
