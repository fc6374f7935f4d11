"""`varnok info-mails`, the command-line host of the collection, against Dovecot and aiosmtpd."""
import os
import subprocess

import pytest

from harness.dovecot import dovecot, mailbox  # noqa: F401  (fixtures)
from harness.mailbox_seed import ENCODED, INFO_TABLE, remaining, seed, seed_number
from harness.smtp_server import smtp_server  # noqa: F401  (fixture)


def run_cli(*args, env=None):
    return subprocess.run([os.environ["VARNOK_CLI"], "info-mails", *args], capture_output=True, timeout=120,
                          env={**{k: v for k, v in os.environ.items() if not k.startswith("VARNOK_PASSWORD")},
                               **(env or {})})


@pytest.mark.parametrize("protocol", ["pop3", "imap4"])
@pytest.mark.parametrize("case", ["collect", "forward", "limit", "wrong-password"])
def test_info_mails_command(tmp_path, dovecot, mailbox, smtp_server, protocol, case):
    seeded = seed(mailbox, [INFO_TABLE[0], INFO_TABLE[5], ENCODED[0], INFO_TABLE[1]])
    password_file = tmp_path / "password"
    password_file.write_text(("falsch" if case == "wrong-password" else mailbox.password) + "\n")
    args = ["--server", "127.0.0.1", "--port", str(dovecot.pop3 if protocol == "pop3" else dovecot.imap),
            "--protocol", protocol, "--user", mailbox.name, "--password-file", str(password_file)]
    smtp = smtp_server()
    if case == "forward":
        args += ["--forward-to", "weiter@example.test", "--smtp-server", "127.0.0.1", "--smtp-port", str(smtp.port)]
    if case == "limit":
        args += ["--max", "2"]

    trace_file = tmp_path / "trace.log"
    done = run_cli(*args, env={"TOLV_TRACE": "1", "TOLV_TRACE_FILE": str(trace_file)})

    examined = seeded[:2] if case == "limit" else seeded
    trace = trace_file.read_text()
    if case == "wrong-password":
        assert (done.returncode, done.stdout) == (1, b"")
        assert "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:" in done.stderr.decode()
        assert remaining(mailbox) == [0, 1, 2, 3]
        assert (" GetAllInfoMailSubjects [Ergebnis, Fehler]: Ergebnis: -1 (Fehler)\n"
                "    Fehlertext: GetAllInfoMailSubjects: Fehler beim Abholen der Mails:") in trace, trace
        return
    subjects = sum(1 for s in examined if s.subject.info_mail)
    assert (f" GetAllInfoMailSubjects [Ergebnis]: Ergebnis: {subjects} Betreff(e)\n"
            "    Fehlertext: (leer)\n") in trace, trace
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout.decode().splitlines() == [s.subject.decoded for s in examined if s.subject.info_mail]
    assert done.stderr == b""
    assert remaining(mailbox) == [s.number for s in seeded if s not in examined]
    assert [seed_number(m.data) for m in smtp.messages] == ([0, 2, 3] if case == "forward" else [])


@pytest.mark.parametrize("args, expected", [
    (["--max", "-5"], "--max erwartet eine ganze Zahl von 0 bis 2147483647, nicht -5"),
    (["--smtp-server", "h"], "--smtp-server ohne --forward-to"),
    (["--forward-to", "a@example.test"], "--forward-to braucht --smtp-server"),
    (["--smtp-auth", "oauth2"], "--smtp-auth ohne --forward-to"),
    (["--forward-to", "a@example.test", "--smtp-server", "h", "--smtp-auth", "oauth2"],
     "--smtp-auth ohne --smtp-user"),
    (["--forward-to", "a@example.test", "--smtp-server", "h", "--smtp-user", "u", "--smtp-auth", "md5"],
     "--smtp-auth erwartet auto, cram-md5, ntlm oder oauth2, nicht md5"),
    (["--password-file", "-", "--smtp-password-file", "-"],
     "nur eine Option kann die Standardeingabe lesen: --password-file und --smtp-password-file"),
])
def test_usage_errors_leave_the_mailbox_alone(dovecot, mailbox, args, expected):
    seed(mailbox, [INFO_TABLE[0]])
    done = run_cli("--server", "127.0.0.1", "--port", str(dovecot.pop3), "--protocol", "pop3",
                   "--user", mailbox.name, *args)
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode() == f"varnok info-mails: {expected} (siehe varnok info-mails --help)\n"
    assert remaining(mailbox) == [0]
