"""What an editor program leaves behind: it ends soon after its host hangs up whatever it is busy with, and no
process that it started outlives it. The program is started here as the library starts it, its end of a socket
pair on descriptor 3, so that the test is the host and can hang up without ending."""
import os
import re
import shutil
import signal
import socket
import subprocess
import time
import uuid

import pytest

from harness.host import MailContentInfo, make_record
from skribol_host import ABGEBROCHEN, SPAETER_SENDEN, host_environment

PROGRAM = os.path.join(os.path.dirname(os.path.realpath(os.environ["SKRIBOL_LIBRARY"])), "skribol-editor")
HOST = os.environ.get("SKRIBOL_C_HOST")
# A hang-up ends the program within a second; this is the deadline for a hang.
DEADLINE = 20


def text(value):
    return b"\x00" if value is None else b"\x01" + len(value).to_bytes(4, "little") + value


def open_frame(**fields):
    """An Open request as the library encodes it: no title, owner, server or settings."""
    payload = text(None) + bytes(8) + b"\x00" + b"\x00"
    for name in ("From", "To", "CC", "BCC", "Subject", "Attachments", "AttachmentsPath", "TextBody", "HTMLBody"):
        value = fields.get(name)
        payload += text(value.encode() if value is not None else None)
    payload += b"\x00" + bytes(4) + b"\x00" + b"\x00" + b"\x00"
    return len(payload).to_bytes(4, "little") + bytes([1]) + payload


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class Program:
    """The editor program with the test as its host."""

    def __init__(self, env):
        self.host, theirs = socket.socketpair()
        # The shell puts the program's end on descriptor 3, as the library's spawn does.
        self.process = subprocess.Popen(["/bin/sh", "-c", 'exec "$0" 3<&0 </dev/null', PROGRAM], stdin=theirs,
                                        stdout=subprocess.DEVNULL, env=env)
        theirs.close()

    def hang_up_and_wait(self):
        self.host.close()
        try:
            self.process.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            pass
        ended = self.process.poll() is not None
        if not ended:
            self.process.kill()
            self.process.wait()
        return ended


def frozen_display():
    """An X server that accepts connections and never answers: stopped right after it started."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0", "800x600x24"],
                              pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        piece = os.read(read, 16)
        if not piece:
            break
        number += piece
    os.close(read)
    server.send_signal(signal.SIGSTOP)
    return server, ":" + number.decode().strip()


BUSY_CASES = {
    "its display does not answer": None,
    "a large body to fill": open_frame(To="a@example.org", TextBody="Zeile mit Text\r\n" * (4 * 1024 * 1024)),
    "subject beyond its bound": open_frame(Subject="x" * (4 * 1024 * 1024)),
    "200,000 addresses": open_frame(To=";".join(f"e{i}@example.org" for i in range(200000))),
}


@pytest.mark.parametrize("frame", BUSY_CASES.values(), ids=BUSY_CASES.keys())
def test_the_program_ends_when_its_host_hangs_up_whatever_it_is_busy_with(frame):
    server = None
    env = host_environment()
    if frame is None:
        server, env["DISPLAY"] = frozen_display()
    try:
        program = Program(env)
        if frame is not None:
            program.host.sendall(frame)
        else:
            # Until it waits for the display.
            time.sleep(0.5)
        assert program.hang_up_and_wait(), "the editor program outlived its host's hang-up"
    finally:
        if server is not None:
            server.send_signal(signal.SIGCONT)
            server.terminate()
            server.wait()


def processes_marked(marker):
    """Processes whose environment holds the marker, with their names."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if marker not in environ.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/comm") as comm:
                found.append((int(entry), comm.read().strip()))
        except OSError:
            continue
    return found


def test_without_a_session_bus_no_bus_is_started_that_outlives_the_editor(tmp_path):
    # What would start one (scripts/bootstrap.sh installs it): without it the test could not fail.
    assert shutil.which("dbus-launch"), "dbus-launch is missing"
    marker = f"SKRIBOL_TEST_RUN={uuid.uuid4()}"
    env = host_environment(remove=("DBUS_SESSION_BUS_ADDRESS",))
    # A runtime folder without a bus in it.
    env.update(XDG_RUNTIME_DIR=str(tmp_path), SKRIBOL_TEST_RUN=marker.split("=", 1)[1])
    result = subprocess.run([HOST, "later"], capture_output=True, text=True, timeout=120, env=env)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split()[0] == str(SPAETER_SENDEN)
    left = [(pid, name) for pid, name in processes_marked(marker.encode())
            if name.startswith("dbus") and running(pid)]
    for pid, _ in left:
        os.kill(pid, signal.SIGKILL)
    assert not left, f"left behind: {left}"


def clients_of(address):
    """The unique names connected to the bus at address, this query's own left out."""
    listing = subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                             capture_output=True, text=True, timeout=30, check=True).stdout
    return len(re.findall(r'string ":', listing)) - 1


@pytest.mark.parametrize("given", [False, True], ids=["the user's own bus", "the host's bus"])
def test_the_program_uses_the_hosts_bus_or_else_the_users_own(skribol, driver, tmp_path, monkeypatch, given):
    folder = tmp_path / ("host" if given else "runtime")
    folder.mkdir()
    address = f"unix:path={folder}/bus"
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--address={address}"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + DEADLINE
        while not (folder / "bus").exists():
            assert time.monotonic() < deadline, "no bus"
            time.sleep(0.01)
        if given:
            monkeypatch.setenv("DBUS_SESSION_BUS_ADDRESS", address)
            monkeypatch.setenv("XDG_RUNTIME_DIR", str(tmp_path))
        else:
            monkeypatch.delenv("DBUS_SESSION_BUS_ADDRESS", raising=False)
            monkeypatch.setenv("XDG_RUNTIME_DIR", str(folder))
        before = clients_of(address)
        # A thread of its own: a program of its own, started with this environment.
        call = skribol.start(content=make_record(MailContentInfo, Subject="Bus"))
        window = driver.wait_editor()
        during = clients_of(address)
        driver.click(window, "btnAbbrechen")
        assert call.result()[0] == ABGEBROCHEN
        assert during == before + 1, "the editor program is not on the bus"
    finally:
        bus.terminate()
        bus.wait()
