"""The message code (GMime, and GLib, GIO and gpgme under it) is a library of its own beside libvarnok, opened on
the first message: a connection check and a collection that only lists never load it, a send does, and a send
without it says so in German while a check still works."""
import os
import shutil
import subprocess

import pytest

from harness.dovecot import dovecot, mailbox  # noqa: F401 (fixtures)
from harness.smtp_server import smtp_server  # noqa: F401 (fixture)

BUILD = os.environ.get("VARNOK_BUILD_DIR", "../../../build/default")
CLI = os.environ.get("VARNOK_CLI", os.path.join(BUILD, "tools", "varnok"))
LIBRARY = os.path.join(BUILD, "varnok", "libvarnok.so.1")
MESSAGE_LIBRARIES = ("libvarnok-message.so", "libgmime-3.0.so", "libglib-2.0.so", "libgobject-2.0.so",
                     "libgio-2.0.so", "libgpgme.so")


def run(*args, env=None):
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=120,
                          env={**os.environ, **(env or {})})


def loaded(*args, env=None):
    """The shared objects the loader opened for the command (its own report of every file it maps)."""
    result = run(*args, env={**(env or {}), "LD_DEBUG": "files"})
    opened = {line.split("file=", 1)[1].split()[0] for line in result.stderr.splitlines() if "file=" in line}
    return result, {name for name in MESSAGE_LIBRARIES if any(os.path.basename(f).startswith(name) for f in opened)}


def check_args(dovecot, mailbox, tmp_path, protocol):
    (tmp_path / "pw").write_text(mailbox.password + "\n")
    port = dovecot.pop3 if protocol == "pop3" else dovecot.imap
    return ["check-get", "--server", "127.0.0.1", "--port", str(port), "--protocol", protocol, "--user",
            mailbox.name, "--password-file", str(tmp_path / "pw")]


def send_args(server, subject="Hallo"):
    return ["send", "--server", "127.0.0.1", "--port", str(server.port), "--from", "absender@example.org", "--to",
            "empfaenger@example.org", "--subject", subject, "--text", "Eine Zeile"]


@pytest.mark.parametrize("protocol", ["pop3", "imap4"])
def test_a_check_loads_no_message_code_and_a_send_does(dovecot, mailbox, smtp_server, tmp_path, protocol):
    result, libraries = loaded(*check_args(dovecot, mailbox, tmp_path, protocol))
    assert result.returncode == 0, result.stdout
    assert libraries == set()
    server = smtp_server()
    result, libraries = loaded(*send_args(server))
    assert result.returncode == 0, result.stdout
    assert {"libvarnok-message.so", "libgmime-3.0.so", "libglib-2.0.so", "libgio-2.0.so"} <= libraries
    assert len(server.messages) == 1


def test_without_the_message_library_a_send_says_why_and_a_check_still_works(dovecot, mailbox, smtp_server,
                                                                             tmp_path):
    alone = tmp_path / "lib"
    alone.mkdir()
    shutil.copy(LIBRARY, alone / "libvarnok.so.1")
    env = {"VARNOK_LIBRARY": str(alone / "libvarnok.so.1")}
    server = smtp_server()
    result = run(*send_args(server), env=env)
    assert result.returncode != 0
    missing = str(alone / "varnok" / "libvarnok-message.so")
    assert ("Die Bibliothek zum Aufbau von E-Mails fehlt oder gehört nicht zu dieser Version von libvarnok, keine "
            f"E-Mail wurde erstellt: {missing} (") in result.stdout + result.stderr
    assert server.messages == []
    assert run(*check_args(dovecot, mailbox, tmp_path, "pop3"), env=env).returncode == 0
