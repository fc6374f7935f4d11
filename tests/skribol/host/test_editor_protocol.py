"""An editor program that breaks the protocol: the call ends with FEHLER and the input's clone, the host lives.
A copy of the library is put beside a stand-in program, which it then takes as its editor program."""
import os
import shutil
import subprocess
import sys
import textwrap

import pytest

from skribol_host import host_environment

STAND_IN = textwrap.dedent("""\
    #!/usr/bin/python3
    import socket, struct
    host = socket.socket(fileno=3)
    header = host.recv(5, socket.MSG_WAITALL)
    size, kind = struct.unpack("<IB", header)
    while size:
        size -= len(host.recv(min(size, 65536)))
    answer = bytes([0, 0, 0, 0, 15]) + {answer!r}  # Accepted, then the answer
    host.sendall(answer)
    if {linger!r}:
        host.recv(1)  # until the library hangs up
    """)

HOST = textwrap.dedent("""\
    import ctypes, sys
    sys.path.insert(0, {here!r})
    from skribol_host import MailContentInfo, make_record, take_record
    lib = ctypes.CDLL({library!r})
    out = ctypes.c_void_p()
    content = make_record(MailContentInfo, Subject="Vorlage")
    code = lib.SendMailWithEditor(None, ctypes.c_size_t(0), None, ctypes.byref(content), ctypes.byref(out),
                                  None, None)
    print(code, take_record(out.value)["Subject"])
    """)


def frame(kind, payload=b""):
    return len(payload).to_bytes(4, "little") + bytes([kind]) + payload


CASES = {
    "oversized": ((0xFFFFFFFF).to_bytes(4, "little") + bytes([13]), True),
    "unknown kind": (frame(99), True),
    "cut off": (frame(13, b"\x01\x00")[:7], False),
    "unknown result": (frame(13, (9).to_bytes(4, "little") + b"\x00"), True),
    "sent without its content": (frame(13, (1).to_bytes(4, "little") + b"\x00"), True),
    "search without a host search": (frame(11, bytes(8)), True),
    "silent end": (b"", False),
    "accepted twice": (frame(15), True),
}


def test_a_program_that_ends_without_accepting_the_call_gives_fehler(tmp_path):
    """A new program (not one kept idle) that hangs up at once is not tried again."""
    run_stand_in(tmp_path, "import sys\nsys.exit(0)\n")


@pytest.mark.parametrize("answer, linger", CASES.values(), ids=CASES.keys())
def test_a_broken_answer_ends_the_call_with_fehler(tmp_path, answer, linger):
    run_stand_in(tmp_path, STAND_IN.format(answer=answer, linger=linger))


@pytest.mark.parametrize("program, mode, why", [
    (None, 0, "Editorprogramm nicht gefunden"),
    ("#!/usr/bin/python3\n", 0o644, "Editorprogramm nicht gefunden"),
    ("#!/nonexistent/interpreter\n", 0o755, "Editorprogramm nicht gestartet"),
], ids=["missing", "not executable", "does not run"])
def test_an_editor_program_that_cannot_start_gives_fehler_and_says_why_in_the_trace(tmp_path, program, mode, why):
    trace = tmp_path / "trace.log"
    run_stand_in(tmp_path, program, mode=mode, env={"TOLV_TRACE": "1", "TOLV_TRACE_FILE": str(trace)})
    assert why in trace.read_text(errors="replace")


def run_stand_in(tmp_path, source, mode=0o755, env=None):
    library = tmp_path / "libskribol.so.1"
    shutil.copy(os.path.realpath(os.environ["SKRIBOL_LIBRARY"]), library)
    if source is not None:
        program = tmp_path / "skribol-editor"
        program.write_text(source if source.startswith("#!") else "#!/usr/bin/python3\n" + source)
        program.chmod(mode)
    script = HOST.format(here=os.path.dirname(__file__), library=str(library))
    env = dict(host_environment(), **(env or {}))
    if os.environ.get("SKRIBOL_PRELOAD"):
        # Python is not instrumented: the sanitizer runtimes go first, its own leaks unchecked.
        env.update(LD_PRELOAD=os.environ["SKRIBOL_PRELOAD"], ASAN_OPTIONS="detect_leaks=0:abort_on_error=1")
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60, env=env)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["0", "Vorlage"]
