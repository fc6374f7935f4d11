"""Fixtures of the Windows tests: the Windows folder of each architecture built, the small C host compiled
beside it with MinGW, run under Wine with a prefix of its own, against the harness's real servers.

VARNOK_WINDOWS_FOLDERS names the folders: "i686=/path/varnok-windows-i686;x86_64=/path/...".
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "varnok", "integration"))

from harness.tls import make_test_pki  # noqa: E402

# A host program's run: generous, the first start of a Wine prefix alone takes about ten seconds.
RUN_LIMIT = 120


def folders():
    named = os.environ.get("VARNOK_WINDOWS_FOLDERS", "")
    folders = dict(item.split("=", 1) for item in named.split(";") if "=" in item)
    if not folders:
        pytest.exit("VARNOK_WINDOWS_FOLDERS names no Windows folder", returncode=2)
    return folders


def windows_path(path):
    """A Linux path as a Windows program under Wine names it (Wine's Z: drive is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def hex_of(value):
    return value.hex() if isinstance(value, bytes) else value.encode("cp1252").hex()


@dataclass
class HostResult:
    result: int
    error: bytes
    subjects: list = field(default_factory=list)

    @property
    def text(self):
        return self.error.decode("cp1252")


class WineHost:
    """The host program beside a copy of one architecture's Windows folder, and the Wine prefix it runs in."""

    def __init__(self, arch, folder, directory, pki):
        self.arch = arch
        self.app = os.path.join(directory, "app")
        shutil.copytree(folder, self.app)
        compiler = f"{arch}-w64-mingw32-gcc"
        self.exe = os.path.join(self.app, "varnok_host.exe")
        subprocess.run([compiler, "-std=c11", "-Wall", "-Wextra", "-Werror", "-I", os.path.join(self.app),
                        "-I", os.path.join(HERE, "..", "..", "include"),
                        os.path.join(HERE, "host", "varnok_host.c"), "-o", self.exe, "-lole32"],
                       check=True, capture_output=True)
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=os.path.join(directory, "prefix"), WINEARCH="win64",
                        # Wine quiet but for its heap checks: a block freed on the wrong heap is reported.
                        WINEDEBUG="-all,warn+heap",
                        # OpenSSL on Windows has no store of its own: the test CA comes through its variable.
                        SSL_CERT_FILE=windows_path(pki["ca"]), WINEDLLOVERRIDES="mscoree,mshtml=")
        for name in ("TOLV_TRACE", "TOLV_TRACE_FILE", "SSL_CERT_DIR", "DISPLAY"):
            self.env.pop(name, None)

    @property
    def local_app_data(self):
        """The folder Wine gives a program as %LOCALAPPDATA%."""
        users = os.path.join(self.env["WINEPREFIX"], "drive_c", "users")
        return os.path.join(users, os.listdir(users)[0] if os.path.isdir(users) else "", "AppData", "Local")

    def run(self, command, threads=1, env=None, **fields):
        """Calls one export (on `threads` threads at once: a list of results then). String fields are str (sent
        as Windows-1252) or bytes; ints and bools as they are."""
        args = [self.exe, "varnok.dll", command] + ([f"Threads={threads}"] if threads > 1 else [])
        for name, value in fields.items():
            name = name.replace("_", ".", 1)
            if isinstance(value, bool):
                value = int(value)
            args.append(f"{name}={value}" if isinstance(value, int) else f"{name}={hex_of(value)}")
        done = subprocess.run(["wine", *args], env={**self.env, **(env or {})}, capture_output=True,
                              timeout=RUN_LIMIT, cwd=self.app)
        assert done.returncode == 0, (done.returncode, done.stdout, done.stderr)
        heap = [line for line in done.stderr.decode("utf-8", "replace").splitlines() if ":heap:" in line]
        assert heap == [], heap
        results = []
        for line in done.stdout.decode("ascii").splitlines():
            key, _, value = line.partition("=")
            if key == "result":
                results.append(HostResult(int(value), None))
            elif key == "error":
                results[-1].error = bytes.fromhex(value)
            elif key == "subject":
                results[-1].subjects.append(bytes.fromhex(value).decode("cp1252"))
        assert len(results) == threads and all(r.error is not None for r in results), done.stdout
        return results if threads > 1 else results[0]


@pytest.fixture(scope="session")
def pki(tmp_path_factory):
    paths = make_test_pki(str(tmp_path_factory.mktemp("pki")))
    os.environ["SSL_CERT_FILE"] = paths["ca"]
    return paths


@pytest.fixture(scope="session", params=sorted(folders()))
def host(request, pki, tmp_path_factory):
    arch = request.param
    return WineHost(arch, folders()[arch], str(tmp_path_factory.mktemp(f"wine-{arch}")), pki)


@pytest.fixture(scope="module")
def display():
    """An Xvfb of the test's own on the first free display number, without a window manager."""
    with tempfile.TemporaryFile("w+") as number:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(number.fileno()), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(number.fileno(),),
                                stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 30
            text = ""
            while not text and xvfb.poll() is None and time.monotonic() < deadline:
                time.sleep(0.1)
                number.seek(0)
                text = number.read().strip()
            if not text:
                pytest.fail("Xvfb gave no display number")
            yield ":" + text
        finally:
            xvfb.terminate()
            xvfb.wait(10)


def wine_processes(env, program):
    """The Linux ids of the processes running `program` (an .exe's name) in the Wine prefix of env."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline, open(f"/proc/{entry}/environ", "rb") as environ:
                line, variables = cmdline.read(), environ.read().split(b"\0")
        except OSError:
            continue
        if program.encode() in line and f"WINEPREFIX={env['WINEPREFIX']}".encode() in variables:
            found.append(int(entry))
    return found
