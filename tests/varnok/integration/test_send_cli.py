"""varnok send: the command-line host sends through the export, as a person would use it from a shell."""
import os
import subprocess

import pytest

from harness.smtp_server import smtp_server  # noqa: F401

CLI = os.environ.get("VARNOK_CLI", os.path.join(os.environ.get("VARNOK_BUILD_DIR", "../../../build/default"),
                                                "tools", "varnok"))


def run(*args, env=None):
    return subprocess.run([CLI, "send", *args], capture_output=True, text=True, timeout=60,
                          env={**os.environ, **(env or {})})


def test_full_mail_over_starttls_with_login(smtp_server, pki, tmp_path):
    server = smtp_server(mode="starttls", user="nutzer", password="Pass wort")
    (tmp_path / "pw").write_text("Pass wort\n")
    (tmp_path / "mail.html").write_text("<h1>Grüße</h1>")
    (tmp_path / "body.txt").write_text("Hallo Welt\n")
    (tmp_path / "anhang.bin").write_bytes(bytes(range(256)))
    (tmp_path / "zweiter anhang.txt").write_bytes(b"zwei")
    result = run("--server", "127.0.0.1", "--port", str(server.port), "--ssl", "--user", "nutzer",
                 "--password-file", str(tmp_path / "pw"), "--from", "Jörg <j@example.org>",
                 "--to", "a@example.org; b@example.org", "--cc", "c@example.org", "--bcc", "d@example.org",
                 "--subject", "Prüfung – äöü", "--text-file", str(tmp_path / "body.txt"),
                 "--html-file", str(tmp_path / "mail.html"), "--attach", str(tmp_path / "anhang.bin"),
                 "--attach", str(tmp_path / "zweiter anhang.txt"), "--importance", "high", "--read-receipt")
    assert (result.returncode, result.stdout) == (0, "gesendet\n"), result.stderr
    [received] = server.messages
    assert received.rcpt_tos == ["a@example.org", "b@example.org", "c@example.org", "d@example.org"]
    message = received.message
    assert message["Subject"] == "Prüfung – äöü"
    assert "Bcc" not in message
    assert (message["X-Priority"], message["Importance"]) == ("1 (Highest)", "high")
    assert "j@example.org" in message["Disposition-Notification-To"]
    assert message.get_body(("plain",)).get_content().strip() == "Hallo Welt"
    assert message.get_body(("html",)).get_content().strip() == "<h1>Grüße</h1>"
    assert [(p.get_filename(), p.get_content()) for p in message.iter_attachments()] == [
        ("anhang.bin", bytes(range(256))), ("zweiter anhang.txt", b"zwei")]
    assert server.auth_attempts == [("PLAIN", "nutzer")]


def test_password_from_the_environment_and_failure_text(smtp_server):
    server = smtp_server(user="nutzer", password="geheim", refuse={"weg@example.org"})
    result = run("--server", "127.0.0.1", "--port", str(server.port), "--user", "nutzer", "--from", "j@example.org",
                 "--to", "weg@example.org", "--subject", "x", "--text", "y", env={"VARNOK_PASSWORD": "geheim"})
    assert result.returncode == 1
    assert "Folgende email-Empfängeradressen sind ungültig:" in result.stderr
    assert "(1.) weg@example.org" in result.stderr
    assert "geheim" not in result.stderr + result.stdout


@pytest.mark.parametrize("content", ["geheim", "geheim\r\n", "geheim\nzweite Zeile\n"])
def test_password_is_the_first_line_of_the_file(smtp_server, tmp_path, content):
    server = smtp_server(user="nutzer", password="geheim")
    (tmp_path / "pw").write_bytes(content.encode())
    result = run("--server", "127.0.0.1", "--port", str(server.port), "--user", "nutzer",
                 "--password-file", str(tmp_path / "pw"), "--to", "a@example.org", "--text", "y")
    assert (result.returncode, result.stdout) == (0, "gesendet\n"), result.stderr
    assert server.auth_attempts == [("PLAIN", "nutzer")] and len(server.messages) == 1


@pytest.mark.parametrize("args, code, stream, start", [
    (["--help"], 0, "stdout", "usage: varnok send"),
    (["--server", "h", "--port", "25"], 2, "stderr", "varnok send: --to fehlt"),
    (["--server", "h", "--to", "a@b", "--importance", "dringend"], 2, "stderr", "varnok send: --importance"),
    (["--server", "h", "--to", "a@b", "--text", "x", "--text-file", "f"], 2, "stderr", "varnok send: --text"),
])
def test_usage(args, code, stream, start):
    result = run(*args)
    assert result.returncode == code
    assert getattr(result, stream).startswith(start)
