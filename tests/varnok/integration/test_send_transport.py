"""Transport security and login: TLS verified or no send, STARTTLS never skipped, the password never traced."""
import base64
import re

import pytest

from harness.smtp_server import SmtpServer, content_record, send_record, smtp_server  # noqa: F401

USER, PASSWORD = "postfach", "Geheim!Wort§42"


def password_forms():
    raw = PASSWORD.encode()
    return [PASSWORD, base64.b64encode(raw).decode(),
            base64.b64encode(b"\0" + USER.encode() + b"\0" + raw).decode()]


@pytest.mark.parametrize("mode, mechanisms, ssl", [
    ("plain", None, False),
    ("plain", {"LOGIN"}, False),
    ("starttls", None, True),
    ("starttls", {"LOGIN"}, True),
])
def test_login_sends_and_keeps_the_password_out_of_the_trace(varnok, smtp_server, trace, mode, mechanisms, ssl):
    server = smtp_server(mode=mode, user=USER, password=PASSWORD, mechanisms=mechanisms)
    ok, err = varnok.send_mail(send_record(server, UseSSL=ssl, UseAuthentication=True, User=USER, Password=PASSWORD),
                               content_record(Subject="Anmeldung"))
    assert (ok, err) == (1, "")
    assert server.messages[0].message["Subject"] == "Anmeldung"
    assert server.auth_attempts == [("PLAIN" if mechanisms is None else "LOGIN", USER)]
    text = trace.text()
    assert "MAIL FROM:<absender@example.org>" in text  # the transcript was traced
    for form in password_forms():
        assert form not in text


def test_the_transcript_is_traced_before_the_goodbye(varnok, smtp_server, trace):
    # What the trace held when the server saw QUIT: the transcript must be in it already, without the QUIT.
    at_quit = []
    server = smtp_server(user=USER, password=PASSWORD, on_quit=lambda: at_quit.append(trace.entries()))
    ok, err = varnok.send_mail(send_record(server, UseAuthentication=True, User=USER, Password=PASSWORD),
                               content_record(Subject="Abschied"))
    assert (ok, err) == (1, "")
    assert len(at_quit) == 1
    transcripts = [e for e in at_quit[0] if re.match(r"DoSendMail\.cpp:\d+ DoSendMail: ", e)]
    assert len(transcripts) == 1, at_quit[0]
    assert "MAIL FROM:<absender@example.org>" in transcripts[0] and "250 OK gespeichert" in transcripts[0]
    assert "QUIT" not in transcripts[0]


def test_no_login_without_use_authentication(varnok, smtp_server):
    server = smtp_server()
    ok, err = varnok.send_mail(send_record(server, User=USER, Password=PASSWORD), content_record())
    assert (ok, err) == (1, "")
    assert server.auth_attempts == []


def test_implicit_tls_on_port_465(varnok, pki):
    server = SmtpServer(pki, mode="tls", port=465)
    try:
        server.start()
    except (OSError, RuntimeError) as e:
        pytest.skip(f"port 465 not available here: {e}")
    try:
        ok, err = varnok.send_mail(send_record(server, UseSSL=True), content_record(Subject="über TLS"))
        assert (ok, err) == (1, "")
        assert server.messages[0].message["Subject"] == "über TLS"
    finally:
        server.stop()


@pytest.mark.parametrize("mode, rogue", [("plain", False), ("starttls", True)])
def test_encryption_that_fails_sends_nothing_in_clear(varnok, smtp_server, trace, mode, rogue):
    server = smtp_server(mode=mode, rogue=rogue, user=USER, password=PASSWORD)
    ok, err = varnok.send_mail(send_record(server, UseSSL=True, UseAuthentication=True, User=USER, Password=PASSWORD),
                               content_record())
    assert ok == 0
    assert err.startswith("SocketException\r\n")
    assert server.auth_attempts == [] and server.messages == []
    for form in password_forms():
        assert form not in err and form not in trace.text()


def test_refused_login_gives_the_server_reply(varnok, smtp_server):
    server = smtp_server(user=USER, password=PASSWORD)
    ok, err = varnok.send_mail(send_record(server, UseAuthentication=True, User=USER, Password="falsch"),
                               content_record())
    assert (ok, err) == (0, "535 5.7.8 Authentication credentials invalid")
    assert server.messages == []
    # A goodbye, not a dropped connection.
    assert server.quits == 1


@pytest.mark.parametrize("operation", ["send", "check"])
def test_digest_md5_is_never_chosen(varnok, smtp_server, operation):
    server = smtp_server(user=USER, password=PASSWORD, mechanisms={"DIGEST-MD5", "PLAIN"})
    record = send_record(server, UseAuthentication=True, User=USER, Password=PASSWORD)
    ok, err = varnok.send_mail(record, content_record()) if operation == "send" else varnok.check_send(record)
    assert (ok, err) == (1, "")
    assert server.auth_attempts == [("PLAIN", USER)]


def test_a_server_that_offers_only_digest_md5_is_told_as_such(varnok, smtp_server):
    server = smtp_server(user=USER, password=PASSWORD, mechanisms={"DIGEST-MD5"})
    ok, err = varnok.send_mail(send_record(server, UseAuthentication=True, User=USER, Password=PASSWORD),
                               content_record())
    assert ok == 0
    assert err == (f"Der Server 127.0.0.1:{server.port} bietet kein Anmeldeverfahren an, das unterstützt wird "
                   "(angeboten: AUTH DIGEST-MD5); eingestellt ist eine Anmeldung mit Benutzer und Passwort")
    assert server.auth_attempts == [] and server.messages == []
    assert server.quits == 1
