"""skribol.dll as a Windows host uses it, under Wine: a 32- and a 64-bit host load it from a copy of its Windows
folder and call SendMailWithEditor; the 64-bit stand-in program in the place the DLL starts its editor from
(beside the 64-bit DLL, in editor64 beside the 32-bit one) speaks the real frames and answers as the editor
would. Strings in Windows-1252 at the host, UTF-8 at the program; every returned block freed with CoTaskMemFree
under Wine's heap checks."""
import os
import re
import shutil
import subprocess

import pytest

from conftest import folders, hex_of, windows_path
from test_editor_pipe import PROTOCOL, compile_program

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_LIMIT = 120
# Where each DLL looks for its program: the program is 64-bit, so a 32-bit DLL has it in a folder of its own.
PROGRAM_PLACE = {"i686": "editor64", "x86_64": "."}
STARTED = re.compile(r"Editorprogramm (.+) gestartet, Prozess (\d+)")


@pytest.fixture(scope="module")
def stand_in(tmp_path_factory):
    program = str(tmp_path_factory.mktemp("stand-in") / "skribol-editor.exe")
    compile_program("x86_64", program, ["tests/windows/skribol/editor_stand_in.cpp"] + PROTOCOL)
    return program


class EditorHost:
    def __init__(self, arch, folder, directory, program):
        self.arch = arch
        self.app = os.path.join(directory, "app")
        shutil.copytree(folder, self.app)
        os.makedirs(os.path.join(self.app, PROGRAM_PLACE[arch]), exist_ok=True)
        shutil.copy(program, os.path.join(self.app, PROGRAM_PLACE[arch], "skribol-editor.exe"))
        self.exe = os.path.join(directory, "editor_host.exe")
        # The folder's headers alone: what a host gets.
        subprocess.run([f"{arch}-w64-mingw32-gcc", "-std=c11", "-municode", "-Wall", "-Wextra", "-Werror",
                        "-I", self.app, os.path.join(HERE, "editor_host.c"), "-o", self.exe, "-lole32"],
                       check=True, capture_output=True, timeout=RUN_LIMIT)
        self.env = dict(os.environ, WINEPREFIX=os.path.join(directory, "prefix"), WINEARCH="win64",
                        WINEDEBUG="-all,warn+heap", WINEDLLOVERRIDES="mscoree,mshtml=", TOLV_TRACE="1")
        for name in ("TOLV_TRACE_FILE", "DISPLAY", "WINEPATH"):
            self.env.pop(name, None)
        self.trace_seen = 0

    def trace_file(self):
        users = os.path.join(self.env["WINEPREFIX"], "drive_c", "users")
        return os.path.join(users, os.listdir(users)[0], "AppData", "Local", "Varnok", "trace.log")

    def run(self, *mode, **fields):
        """Runs the host; returns its calls (dicts of its lines, in the order they returned), the lines before
        the first call, and the trace it wrote."""
        args = [self.exe, windows_path(os.path.join(self.app, "skribol.dll")), *mode]
        for name, value in fields.items():
            name = name.replace("_", ".", 1)
            plain = isinstance(value, int) or (name, value) in (("Owner", "window"), ("Search", "null"))
            args.append(f"{name}={value if plain else hex_of(value)}")
        done = subprocess.run(["wine", *args], env=self.env, capture_output=True, timeout=RUN_LIMIT,
                              cwd=self.app)
        assert done.returncode == 0, (done.returncode, done.stdout, done.stderr[-3000:])
        heap = [line for line in done.stderr.decode("utf-8", "replace").splitlines() if ":heap:" in line]
        assert heap == [], heap
        head, calls, searches = {}, [], []
        for line in done.stdout.decode("ascii").splitlines():
            key, _, value = line.partition("=")
            # A call's searches come while it runs, before it returns.
            if key == "search":
                searches.append(value)
            elif key == "call":
                calls.append({"call": int(value), "search": searches})
                searches = []
            elif calls:
                calls[-1][key] = value
            else:
                head[key] = value
        with open(self.trace_file(), "rb") as trace:
            trace.seek(self.trace_seen)
            written = trace.read().decode("utf-8")
            self.trace_seen = trace.tell()
        return calls, head, written


def text(value):
    return None if value == "(null)" else bytes.fromhex(value)


@pytest.fixture(scope="module", params=sorted(folders()))
def host(request, stand_in, tmp_path_factory):
    arch = request.param
    made = EditorHost(arch, folders()[arch], str(tmp_path_factory.mktemp(f"editor-{arch}")), stand_in)
    yield made
    subprocess.run(["wineserver", "-k"], env=made.env, timeout=RUN_LIMIT, check=False)


MAIL = dict(Mail_From="Jörg Müller <joerg@example.org>", Mail_To="anna@example.org", Mail_Subject="Grüße aus Köln",
            Mail_TextBody="Maße")


@pytest.mark.parametrize("title, result, subject, body", [
    # The program got the subject in UTF-8 and its changed record comes back in Windows-1252.
    ("deferred", 2, "Re: Grüße aus Köln".encode("cp1252"), "Grüße aus Köln".encode().hex().encode()),
    ("sent", 1, "Grüße aus Köln".encode("cp1252"), "Maße".encode("cp1252")),
    # Cancelled: the input's clone.
    ("cancelled", 3, "Grüße aus Köln".encode("cp1252"), "Maße".encode("cp1252")),
])
def test_the_answer_comes_back_in_windows_1252(host, title, result, subject, body):
    [call], _, trace = host.run(Title=title, **MAIL)
    assert int(call["result"]) == result
    assert (text(call["Subject"]), text(call["TextBody"])) == (subject, body)
    assert text(call["From"]) == "Jörg Müller <joerg@example.org>".encode("cp1252")
    # Started from the place its DLL has for it.
    [(program, _)] = STARTED.findall(trace)
    assert program.replace("\\", "/").endswith(f"/app/{PROGRAM_PLACE[host.arch]}/skribol-editor.exe".replace("/./",
                                                                                                         "/"))


@pytest.mark.parametrize("answer, to, cc", [
    ("Jörg Müller <joerg@example.org>", "Jörg Müller <joerg@example.org>".encode("cp1252"),
     "Jörg Müller <joerg@example.org>".encode().hex().encode()),
    # A null answer reaches the program as none (and comes back as the empty string an absent text is).
    ("null", b"", b"absent"),
])
def test_the_search_runs_stdcall_on_the_calling_thread_and_its_answer_reaches_the_program(host, answer, to, cc):
    [call], _, _ = host.run(Title="search", Search=answer, **MAIL)
    assert call["search"] == ["4711 same"]
    assert int(call["result"]) == 2
    assert (text(call["To"]), text(call["CC"])) == (to, cc)


def test_a_program_that_dies_gives_fehler_the_input_and_a_trace_line(host):
    [call], _, trace = host.run(Title="die", **MAIL)
    assert int(call["result"]) == 0
    assert text(call["Subject"]) == "Grüße aus Köln".encode("cp1252")
    [(_, pid)] = STARTED.findall(trace)
    assert f"Das Editorprogramm (Prozess {pid}) wurde unerwartet beendet" in trace


def test_two_threads_have_two_programs_that_end_independently(host, tmp_path):
    calls, _, trace = host.run(f"Threads={windows_path(tmp_path)}", Title="sent", **MAIL)
    # The second returned while the first's window stayed open; the first only once the second was done.
    assert [(c["call"], int(c["result"])) for c in calls] == [(1, 1), (0, 3)]
    assert len({pid for _, pid in STARTED.findall(trace)}) == 2


@pytest.mark.parametrize("title, programs", [
    ("pid", 1),
    # It said something while idle: what it says next cannot be trusted, and a new one serves the call.
    ("chatty", 2),
])
def test_a_program_whose_call_ended_serves_the_next_call_unless_it_spoke_while_idle(host, title, programs):
    calls, _, trace = host.run("Calls=2", Title=title, **MAIL)
    pids = [text(c["Subject"]).decode("cp1252") for c in calls]
    assert [int(c["result"]) for c in calls] == [2, 2]
    assert len(set(pids)) == programs and len(STARTED.findall(trace)) == programs


@pytest.mark.parametrize("owner, passed", [
    ("window", "window"),
    # No window of this session: traced, and the editor has no owner.
    (0x7FFF1234, 0),
    (0, 0),
])
def test_an_owner_that_is_no_window_is_traced_and_ignored(host, owner, passed):
    [call], head, trace = host.run(Title="owner", Owner=owner, **MAIL)
    expected = int(head["owner"]) if passed == "window" else passed
    assert text(call["Subject"]) == str(expected).encode()
    noted = f"Besitzerfenster {owner} ist kein Fenster" in trace
    assert noted == (owner == 0x7FFF1234)


@pytest.mark.parametrize("auth, told", [
    # SendMailWithEditorEx carries the login method to the program; the old export is the same call with 0.
    (3, "127.0.0.1 jörg 12 3"),
    (None, "127.0.0.1 jörg 12 0"),
])
def test_the_ex_export_carries_the_login_method_to_the_program(host, auth, told):
    fields = dict(Send_Server="127.0.0.1", Send_User="jörg", Send_Password="eyJ.geheim.x", Send_Port=587)
    if auth is not None:
        fields["Send_AuthType"] = auth
    [call], _, trace = host.run(Title="server", **fields, **MAIL)
    assert (int(call["result"]), text(call["Subject"])) == (2, told.encode("cp1252"))
    assert "eyJ.geheim.x" not in trace


def test_a_null_output_pointer_is_fehler_and_a_program_shows_its_box(host):
    [call], _, trace = host.run(Title="sent", NoOutput=1, **MAIL)
    assert (int(call["result"]), call["output"]) == (0, "(null)")
    assert "Fehler: SendMailWithEditor: pMailContentInfoOutput ist null" in trace
    # The box went to a program, which confirmed it: nothing says it could not be shown.
    assert len(STARTED.findall(trace)) == 1 and "Kein Fenster fuer den Fehler" not in trace
