"""varnok check-get and check-send: the command-line host runs the checks through the exports."""
import os
import re
import subprocess

import pytest

from harness.dovecot import dovecot, mailbox  # noqa: F401 (fixtures)
from harness.smtp_server import smtp_server  # noqa: F401 (fixture)

CLI = os.environ.get("VARNOK_CLI", os.path.join(os.environ.get("VARNOK_BUILD_DIR", "../../../build/default"),
                                                "tools", "varnok"))


def run(*args, env=None):
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=120,
                          env={**os.environ, **(env or {})})


@pytest.mark.parametrize("protocol,ssl,auth", [("pop3", False, "plain"), ("imap4", True, "cram-md5")])
def test_check_get_passes_and_fails_with_the_full_text(dovecot, mailbox, tmp_path, protocol, ssl, auth):
    port = dovecot.pop3 if protocol == "pop3" else dovecot.imap
    good, bad = tmp_path / "good", tmp_path / "bad"
    good.write_text(mailbox.password + "\n")
    bad.write_text("nicht-" + mailbox.password + "\n")
    common = ["check-get", "--server", "127.0.0.1", "--port", str(port), "--protocol", protocol, "--auth", auth,
              "--user", mailbox.name] + (["--ssl"] if ssl else [])
    result = run(*common, "--password-file", str(good))
    assert result.returncode == 0, result.stdout + result.stderr
    result = run(*common, "--password-file", str(bad))
    assert result.returncode == 1
    assert "MailServerException" in result.stdout and "Aktuelle Parameter:" in result.stdout
    assert "Kommunikation:" in result.stdout
    assert mailbox.password not in result.stdout + result.stderr


def test_check_send_passes_and_fails(smtp_server, tmp_path):
    server = smtp_server(user="pruefer", password="Geheim-CLI")
    (tmp_path / "pw").write_text("Geheim-CLI\n")
    (tmp_path / "bad").write_text("Geheim-falsch\n")
    common = ["check-send", "--server", "127.0.0.1", "--port", str(server.port), "--user", "pruefer"]
    assert run(*common, "--password-file", str(tmp_path / "pw")).returncode == 0
    result = run(*common, "--password-file", str(tmp_path / "bad"))
    assert result.returncode == 1
    assert "535" in result.stdout and "Anleldung erforderlich: True" in result.stdout
    assert "Geheim-falsch" not in result.stdout


def test_trace_shows_the_result_the_text_and_who_said_each_line(smtp_server, tmp_path):
    server = smtp_server(user="pruefer", password="Geheim-CLI")
    (tmp_path / "bad").write_text("Geheim-falsch\n")
    trace_file = tmp_path / "trace.log"
    result = run("check-send", "--server", "127.0.0.1", "--port", str(server.port), "--user", "pruefer",
                 "--password-file", str(tmp_path / "bad"),
                 env={"TOLV_TRACE": "1", "TOLV_TRACE_FILE": str(trace_file)})
    assert result.returncode == 1
    trace = trace_file.read_text()
    assert "Geheim-falsch" not in trace
    # The record as passed in, then the conversation line by line with its direction.
    assert re.search(r"CheckConnectSend \[Eingabe\]: Server: 127\.0\.0\.1\n", trace), trace
    assert re.search(r"CheckConnectSend: S: 220 [^\n]*\n    C: EHLO [^\n]*\n    S: 250-", trace), trace
    assert "    C: AUTH PLAIN\n    S: 334 \n    C: ********\n    S: 535 " in trace
    # The export's result and the text the host got, in the error text's own form.
    entry = re.search(r"CheckMailServerConnectionSend \[Ergebnis, Fehler\]: Ergebnis: 0 \(falsch\)\n"
                      r"    Fehlertext: (535[^\n]*)\n", trace)
    assert entry, trace
    assert result.stdout.splitlines()[1] == entry.group(1)
    assert "    Aktuelle Parameter:" in trace and "    Kommunikation:" in trace


@pytest.mark.parametrize("args, expected", [
    (["check-get", "--server", "h", "--protocol", "pop3"], "--user fehlt"),
    (["check-get", "--server", "h", "--user", "u", "--protocol", "smtp"],
     "--protocol erwartet pop3, imap4 oder ews, nicht smtp"),
    (["check-get", "--server", "h", "--user", "u", "--protocol", "pop3", "--auth", "md5"],
     "--auth erwartet plain, cram-md5, ntlm oder oauth2, nicht md5"),
    (["check-get", "--server", "h", "--user", "u", "--protocol", "pop3", "--port", "70000"],
     "--port erwartet eine ganze Zahl von 0 bis 65535, nicht 70000"),
    (["check-get", "--server", "h", "--user", "u", "--protocol", "pop3", "--max", "5"],
     "unbekannte Option --max"),
    (["check-send"], "--server fehlt"),
    (["check-send", "--server", "h", "--protocol", "pop3"], "unbekannte Option --protocol"),
    (["check-send", "--server", "h", "--password-file", "pw"], "--password-file ohne --user"),
    (["check-send", "--server", "h", "--auth", "oauth2"], "--auth ohne --user"),
    (["check-send", "--server", "h", "--user", "u", "--auth", "xoauth2"],
     "--auth erwartet auto, cram-md5, ntlm oder oauth2, nicht xoauth2"),
])
def test_usage_errors_exit_2_in_one_line_without_contacting_anyone(args, expected):
    result = run(*args)
    assert (result.returncode, result.stdout) == (2, "")
    assert result.stderr == f"varnok {args[0]}: {expected} (siehe varnok {args[0]} --help)\n"


def test_check_get_help_shows_the_defaults():
    result = run("check-get", "--help")
    assert result.returncode == 0
    assert result.stdout.startswith("usage: varnok check-get --server HOST [--port PORT] --protocol pop3|imap4|ews")
    assert "(default: 110, 143 or 443; 995 or 993 with --ssl)" in " ".join(result.stdout.split())
