"""The library's Windows process layer under Wine: a DLL built from the library's process and protocol files,
loaded by a host from a folder of its own, starts a stand-in program beside the DLL, as the library starts the
editor, and talks frames to it over the pipe. The program is 64-bit, the DLL and host of either architecture,
as a 32-bit host starts the 64-bit editor.

Needs Debian's MinGW-w64 (posix) compilers and Wine (wine, wine32, wine64).
"""
import os
import shutil
import subprocess
import time

import pytest

from conftest import wine_processes

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
# A run's bound: the first start of a Wine prefix alone takes seconds.
RUN_LIMIT = 120

PROTOCOL = ["skribol/protocol/Channel.cpp", "skribol/protocol/Codec.cpp", "skribol/protocol/Messages.cpp",
            "skribol/protocol/Bounds.cpp", "skribol/protocol/windows/ChannelIo.cpp", "varnok/records/Records.cpp",
            "varnok/records/Globals.cpp"]
PROCESS = ["skribol/process/windows/EditorProcess.cpp", "skribol/process/windows/EditorProgram.cpp",
           "tests/windows/skribol/trace_stand_in.cpp"]
INCLUDES = ["skribol", "varnok", "include", "."]
LIBRARY_FOLDER = {"i686": "Büro 32 Ω", "x86_64": "Büro 64 Ω"}


def compile_program(arch, output, sources, libraries=(), shared=False):
    # Here the program stands beside the DLL of either architecture.
    command = [f"{arch}-w64-mingw32-g++-posix", "-std=c++20", "-O1", "-Wall", "-Wextra", "-Werror", "-static",
               "-o", output, "-DSKRIBOL_EDITOR_FROM_LIBDIR=\".\""] + (["-shared"] if shared else [])
    command += [f"-I{os.path.join(TOP, include)}" for include in INCLUDES]
    command += [os.path.join(TOP, source) for source in sources]
    command += [f"-l{library}" for library in libraries]
    subprocess.run(command, check=True, timeout=RUN_LIMIT)


@pytest.fixture(scope="module")
def app(tmp_path_factory):
    for tool in ("x86_64-w64-mingw32-g++-posix", "i686-w64-mingw32-g++-posix", "wine", "wineserver"):
        if shutil.which(tool) is None:
            pytest.fail(f"{tool} is not installed")
    folder = tmp_path_factory.mktemp("app")
    # The host in the folder, each DLL with a program beside it in a folder of its own, whose name has a space
    # (the command line is quoted) and a character no ANSI code page here has (the paths are wide throughout).
    for arch in ("i686", "x86_64"):
        os.makedirs(folder / LIBRARY_FOLDER[arch])
        compile_program("x86_64", str(folder / LIBRARY_FOLDER[arch] / "skribol-editor.exe"),
                        ["tests/windows/skribol/pipe_child.cpp"] + PROTOCOL)
        compile_program(arch, str(folder / LIBRARY_FOLDER[arch] / "pipe.dll"),
                        ["tests/windows/skribol/pipe_library.cpp"] + PROCESS + PROTOCOL, ["bcrypt"], shared=True)
        subprocess.run([f"{arch}-w64-mingw32-gcc-posix", "-std=c11", "-municode", "-Wall", "-Wextra", "-Werror",
                        "-o", str(folder / f"host-{arch}.exe"), os.path.join(HERE, "pipe_host.c")],
                       check=True, timeout=RUN_LIMIT)
    prefix = tmp_path_factory.mktemp("wine")
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("WINEPATH", None)
    yield folder, env
    subprocess.run(["wineserver", "-k"], env=env, timeout=RUN_LIMIT, check=False)


def run_host(app, arch, *args):
    folder, env = app
    library = "Z:" + str(folder / LIBRARY_FOLDER[arch] / "pipe.dll").replace("/", "\\")
    done = subprocess.run(["wine", str(folder / f"host-{arch}.exe"), library, *args], env=env, cwd=folder,
                          capture_output=True, timeout=RUN_LIMIT, check=False)
    lines = done.stdout.decode("utf-8", "replace").splitlines()
    assert done.returncode == 0, (lines, done.stderr[-2000:])
    return lines


def programs_of(env):
    """The Linux ids of the stand-in programs running in this Wine prefix."""
    return wine_processes(env, "skribol-editor.exe")


@pytest.mark.parametrize("arch", ["i686", "x86_64"])
def test_frames_cross_the_pipe_and_its_end_is_seen(app, arch):
    lines = run_host(app, arch)
    assert lines[0].startswith("started ")
    assert lines[1:] == [
        # Three megabytes each way, more than the pipe holds: both ends wait for room and for bytes.
        "echo same",
        # The host's other inheritable handle stayed out of the program.
        "stray handle closed",
        # Nothing sent: the wait gives up after its time, and nothing is pending.
        "quiet timed-out",
        "readable no",
        # The program ended in the middle of a frame: a broken pipe, not a frame and not a quiet end.
        "cut refused: Verbindung mitten in einer Nachricht beendet",
        "readable after end yes",
        "send after end refused",
    ]


def test_program_ends_with_its_host(app):
    _, env = app
    lines = run_host(app, "i686", "orphan")
    # The program was up and deaf to the hang-up when the host ended.
    assert lines[1:] == ["echo same", "stray handle closed", "lingering"]
    # A generous bound for a hang: Windows ends the job's programs when the host's last handle to it goes.
    deadline = time.monotonic() + 60
    while programs_of(env) and time.monotonic() < deadline:
        time.sleep(0.2)
    left = programs_of(env)
    for pid in left:
        os.kill(pid, 9)
    assert left == []
