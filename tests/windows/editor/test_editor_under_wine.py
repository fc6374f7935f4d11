"""The editor as a 32-bit Windows host uses it, under Wine on an Xvfb of the test's own: the host (MinGW, C)
makes a window of its own and calls SendMailWithEditor in the Windows folder's skribol.dll with that window as
owner; the 64-bit editor program from editor64\\ shows its window on the X display, where xdotool clicks and
types as a user does; a 64-bit host, whose DLL starts the program beside itself, sends once too. The mail goes
to the harness's real SMTP server and is read there with Python's email package. Each Wine prefix is a bare
one: whatever the program loads must come from the folder.

Needs Debian's MinGW-w64, Wine (wine, wine32, wine64), Xvfb, xdotool and the Linux Qt (for the picture tool).
"""
import email.policy
import os
import queue
import shutil
import signal
import subprocess
import threading
import time

import pytest

from harness.smtp_server import smtp_server  # noqa: F401  (fixture)

from conftest import RUN_LIMIT, folders, hex_of, wine_processes, windows_path

HERE = os.path.dirname(os.path.abspath(__file__))
# Places in the editor's window, from its top-left corner on the X display: the top bar's buttons stand side
# by side from the left, the body fills the lower half.
BUTTONS = {"Senden": (48, 15), "Später senden": (136, 15), "Abbrechen": (231, 15)}
BODY = (360, 450)
# The body's first two lines in the window, below its tool bar, where a spelling mark is the only red.
FIRST_LINE = (12, 285, 700, 302)
SECOND_LINE = (12, 302, 700, 319)
SUBJECT = "Grüße aus Köln"


def make_app(arch, display, tmp_path_factory):
    """A copy of the arch's Windows folder with the host built into it, and a bare Wine prefix of its own."""
    arch_folders = folders()
    if arch not in arch_folders:
        pytest.skip(f"VARNOK_WINDOWS_FOLDERS names no {arch} folder")
    folder = tmp_path_factory.mktemp(f"editor-{arch}")
    # The host's folder as a host ships it, under a name with a space and an umlaut.
    app = folder / "Büro Wirt"
    shutil.copytree(arch_folders[arch], app)
    if not (app / "skribol.dll").is_file():
        pytest.fail(f"no skribol.dll in the {arch} Windows folder")
    # Built against the folder's headers alone: what a host gets.
    subprocess.run([f"{arch}-w64-mingw32-gcc", "-std=c11", "-Wall", "-Wextra", "-Werror", "-I", str(app),
                    os.path.join(HERE, "window_host.c"), "-o", str(app / "window_host.exe"), "-lole32"],
                   check=True, timeout=RUN_LIMIT)
    qt_gui = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Gui"], capture_output=True, text=True,
                            check=True).stdout.split()
    subprocess.run(["g++", "-std=c++17", "-fPIC", "-O1", "-o", str(folder / "grab"), os.path.join(HERE, "grab.cpp"),
                    *qt_gui], check=True, timeout=RUN_LIMIT)
    env = dict(os.environ, WINEPREFIX=str(folder / "prefix"), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               DISPLAY=display)
    for name in ("WINEPATH", "TOLV_TRACE", "TOLV_TRACE_FILE", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DICPATH"):
        env.pop(name, None)
    # The first start of a prefix makes it, which takes seconds: not inside a test's call.
    subprocess.run(["wineboot", "-i"], env=env, timeout=RUN_LIMIT, check=True, capture_output=True)
    return App(app, folder / "grab", env)


@pytest.fixture(scope="module")
def app(display, tmp_path_factory):
    """The 32-bit host, whose DLL starts the program from editor64."""
    made = make_app("i686", display, tmp_path_factory)
    yield made
    subprocess.run(["wineserver", "-k"], env=made.env, timeout=RUN_LIMIT, check=False)


@pytest.fixture(scope="module")
def app64(display, tmp_path_factory):
    """A 64-bit host, whose DLL starts the program beside itself."""
    made = make_app("x86_64", display, tmp_path_factory)
    yield made
    subprocess.run(["wineserver", "-k"], env=made.env, timeout=RUN_LIMIT, check=False)


class App:
    def __init__(self, folder, grab, env):
        self.folder, self.grab_tool, self.env = folder, grab, env

    def start(self, title, trace=None, **fields):
        return Host(self, title, trace, fields)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=RUN_LIMIT,
                              check=True).stdout

    def editors(self):
        return wine_processes(self.env, "skribol-editor.exe")


class Host:
    """window_host.exe running in the background, its output lines as they come."""

    def __init__(self, app, title, trace, fields):
        self.app = app
        args = ["wine", str(app.folder / "window_host.exe"), "skribol.dll", f"Title={hex_of(title)}"]
        for name, value in fields.items():
            name = name.replace("_", ".", 1)
            args.append(f"{name}={value}" if isinstance(value, int) else f"{name}={hex_of(value)}")
        env = dict(app.env)
        if trace is not None:
            env.update(TOLV_TRACE="1", TOLV_TRACE_FILE=windows_path(trace))
        self.process = subprocess.Popen(args, env=env, cwd=app.folder, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.lines = queue.Queue()
        self.seen = {}
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.decode("ascii").rstrip("\r\n"))
        self.lines.put(None)

    def value(self, key):
        """The value of the output line "key=value", waiting for it."""
        deadline = time.monotonic() + RUN_LIMIT
        while key not in self.seen:
            line = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            if line is None:
                raise AssertionError(f"the host ended without {key}: {self.seen}")
            name, _, value = line.partition("=")
            self.seen[name] = value
        return self.seen[key]

    def record(self, call=0):
        """The output record's texts in Windows-1252, those that are not empty."""
        texts = {name.split()[2]: bytes.fromhex(value).decode("cp1252") for name, value in self.seen.items()
                 if name.startswith(f"out {call} ")}
        return {name: text for name, text in texts.items() if text}

    def result(self, call=0):
        code = int(self.value(f"result {call}"))
        self.value("done")
        assert self.process.wait(RUN_LIMIT) == 0
        return code, self.record(call)

    def window(self, title):
        """The X window of the editor with this caption, waiting for it to show."""
        deadline = time.monotonic() + RUN_LIMIT
        while time.monotonic() < deadline:
            try:
                found = self.app.xdotool("search", "--onlyvisible", "--name", f"^{title}$").split()
            except subprocess.CalledProcessError:
                # Nothing matched yet, or a window went while xdotool walked the tree.
                found = []
            if found:
                return found[0]
            if self.process.poll() is not None:
                raise AssertionError(f"the host ended before the editor showed: {self.seen}")
            time.sleep(0.1)
        raise AssertionError(f"no editor window {title}")

    def click(self, window, place):
        x, y = BUTTONS.get(place, place)
        self.app.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def press(self, window, keys):
        """Keys as the user presses them, into the window that has the keyboard's focus."""
        self.app.xdotool("windowfocus", "--sync", window)
        self.app.xdotool("key", "--clearmodifiers", keys)

    def confirm_box(self, editor_window):
        """Confirms the box that the editor opened over its window ("Email wird später verschickt")."""
        deadline = time.monotonic() + RUN_LIMIT
        while time.monotonic() < deadline:
            try:
                boxes = [w for w in self.app.xdotool("search", "--onlyvisible", "--name", "^$").split()
                         if w != editor_window and self.app.xdotool("getwindowname", w).strip() == ""]
            except subprocess.CalledProcessError:
                boxes = []
            if boxes:
                self.press(boxes[-1], "Return")
                return
            time.sleep(0.1)
        raise AssertionError("no box over the editor")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def ppm(path):
    """Width, height and the RGB bytes of a binary PPM file."""
    with open(path, "rb") as file:
        data = file.read()
    magic, width, height, depth, pixels = data.split(maxsplit=4)
    assert (magic, depth) == (b"P6", b"255")
    return int(width), int(height), pixels


def wait_until(condition):
    # A generous bound for a hang, not a speed check.
    deadline = time.monotonic() + 60
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.2)
    return condition()


def red_pixels(app, window, tmp_path, area):
    """How many pixels of the area are the red of a spelling mark."""
    picture = tmp_path / "window.ppm"
    subprocess.run([str(app.grab_tool), str(int(window)), str(picture)], env={**app.env, "QT_QPA_PLATFORM": "xcb"},
                   check=True, timeout=RUN_LIMIT, capture_output=True)
    width, _, pixels = ppm(picture)
    left, top, right, bottom = area
    count = 0
    for y in range(top, bottom):
        row = pixels[3 * (y * width + left):3 * (y * width + right)]
        count += sum(1 for i in range(0, len(row), 3) if row[i] - row[i + 1] > 100 and row[i] - row[i + 2] > 100)
    return count


def test_window_shows_the_prefill_with_spelling_marks_from_its_own_dictionary(app, tmp_path):
    trace = tmp_path / "trace.log"
    body = "Ein Tesst mit Fehlr\nDas ist ein richtiger Satz"
    host = app.start("Prüfung", trace=trace, Mail_To="anna@example.org", Mail_Subject=SUBJECT, Mail_TextBody=body)
    try:
        window = host.window("Prüfung")
        # The spelling is checked once the window shows: the first line's marks come, the second line has none.
        assert wait_until(lambda: red_pixels(app, window, tmp_path, FIRST_LINE) > 0)
        assert red_pixels(app, window, tmp_path, SECOND_LINE) == 0
        picture = os.environ.get("VARNOK_WINDOWS_SCREENSHOT")
        if picture:
            subprocess.run([str(app.grab_tool), window, picture], env={**app.env, "QT_QPA_PLATFORM": "xcb"},
                           check=True, timeout=RUN_LIMIT)
        host.click(window, "Abbrechen")
        assert host.result() == (3, {"To": "anna@example.org", "Subject": SUBJECT, "TextBody": body})
    finally:
        host.kill()
    text = trace.read_text(encoding="utf-8", errors="replace")
    # Qt's German texts came from the program's folder, and both sides wrote into the one file.
    assert "deutschen Texte" not in text
    assert "gestartet, Prozess" in text and "Editor geschlossen: Ergebnis 3" in text


def type_into_body(host, window, text):
    host.click(window, BODY)
    host.app.xdotool("key", "--clearmodifiers", "ctrl+End")
    host.app.xdotool("type", "--delay", "30", text)


@pytest.mark.parametrize("arch", ["i686", "x86_64"])
def test_senden_sends_the_mail_through_varnok(request, smtp_server, arch):
    app = request.getfixturevalue("app" if arch == "i686" else "app64")
    server = smtp_server()
    host = app.start("Senden", Send_Server="127.0.0.1", Send_Port=server.port, Mail_From="joerg@example.org",
                     Mail_To="anna@example.org", Mail_Subject=SUBJECT, Mail_TextBody="Guten Tag")
    try:
        window = host.window("Senden")
        type_into_body(host, window, " und Gruss")
        host.click(window, "Senden")
        code, record = host.result()
    finally:
        host.kill()
    assert code == 1
    assert (record["Subject"], record["TextBody"]) == (SUBJECT, "Guten Tag und Gruss")
    [received] = server.messages
    assert received.rcpt_tos == ["anna@example.org"]
    message = received.message
    assert message["Subject"] == SUBJECT
    assert message.get_body(("plain",)).get_content().strip() == "Guten Tag und Gruss"


@pytest.mark.parametrize("how, code", [("Später senden", 2), ("Abbrechen", 3), ("alt+F4", 3)])
def test_later_hands_back_the_record_in_windows_1252_and_closing_cancels(app, smtp_server, how, code):
    server = smtp_server()
    host = app.start("Entwurf", Send_Server="127.0.0.1", Send_Port=server.port, Mail_To="jörg@example.org",
                     Mail_Subject=SUBJECT, Mail_TextBody="Maße über Äpfel")
    try:
        window = host.window("Entwurf")
        type_into_body(host, window, " ok")
        if how in BUTTONS:
            host.click(window, how)
        else:
            host.press(window, how)
        if how == "Später senden":
            host.confirm_box(window)
        result = host.result()
    finally:
        host.kill()
    # What the window collected, or when cancelled the host's own content back.
    typed = " ok" if code == 2 else ""
    assert result == (code, {"To": "jörg@example.org", "Subject": SUBJECT, "TextBody": "Maße über Äpfel" + typed})
    assert server.messages == []


@pytest.mark.parametrize("owner", [None, 0x7ffff0])
def test_the_editor_is_owned_by_the_hosts_window_and_centred_over_it(app, tmp_path, owner):
    trace = tmp_path / "trace.log"
    fields = {} if owner is None else {"Owner": owner}
    host = app.start("Besitz", trace=trace, Mail_Subject="mit Besitzer", **fields)
    try:
        window = host.window("Besitz")
        seen = int(host.value("owner 0"))
        editor = [int(v) for v in host.value("editor 0").split(",")]
        frame = [int(v) for v in host.value("hostframe").split(",")]
        host.click(window, "Abbrechen")
        assert host.result()[0] == 3
    finally:
        host.kill()
    if owner is None:
        assert seen == int(host.value("host"))
        # Centred over the owner's frame, to the pixel that halving leaves.
        assert abs((editor[0] + editor[2]) - (frame[0] + frame[2])) <= 2
        assert abs((editor[1] + editor[3]) - (frame[1] + frame[3])) <= 2
    else:
        assert seen == 0
        text = trace.read_text(encoding="utf-8", errors="replace")
        assert f"Besitzerfenster {owner} ist kein Fenster: der Editor oeffnet ohne Besitzer" in text


def test_a_killed_host_leaves_no_editor_and_a_killed_editor_gives_fehler(app):
    # The editors of earlier calls end by themselves once their pipe is closed.
    assert wait_until(lambda: app.editors() == [])
    host = app.start("Abgang", Mail_Subject="bis gleich")
    try:
        host.window("Abgang")
        [editor] = app.editors()
        host.process.send_signal(signal.SIGKILL)
        host.process.wait(RUN_LIMIT)
        assert wait_until(lambda: app.editors() == [])
    finally:
        host.kill()
        for pid in app.editors():
            os.kill(pid, signal.SIGKILL)

    host = app.start("Absturz", Mail_Subject="bis gleich", Mail_TextBody="Inhalt")
    try:
        host.window("Absturz")
        [editor] = app.editors()
        os.kill(editor, signal.SIGKILL)
        # The host lives on and the call ends with FEHLER and the input's clone.
        assert host.result() == (0, {"Subject": "bis gleich", "TextBody": "Inhalt"})
    finally:
        host.kill()


def stacked_on_top(app, windows):
    """Which of these top-level windows the X server shows above the others: both editors open centred over
    the one owner, so a click reaches the upper one."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=app.env, capture_output=True, text=True,
                          check=True, timeout=RUN_LIMIT).stdout
    # xwininfo lists the children from the top of the stack down.
    order = [int(line.split()[0], 16) for line in tree.splitlines() if line.strip().startswith("0x")]
    return min(windows, key=lambda window: order.index(int(window)))


def test_two_editors_from_two_host_threads_end_independently(app):
    host = app.start("Zwei", Threads=2, Mail_Subject="gemeinsam")
    try:
        windows = {host.window("Zwei 0"): 0, host.window("Zwei 1"): 1}
        upper = stacked_on_top(app, windows)
        [lower] = [window for window in windows if window != upper]
        host.click(upper, "Abbrechen")
        assert int(host.value(f"result {windows[upper]}")) == 3
        # The other editor is still open and its call still waits.
        assert f"result {windows[lower]}" not in host.seen
        assert app.xdotool("getwindowname", lower).strip() == f"Zwei {windows[lower]}"
        host.click(lower, "Später senden")
        host.confirm_box(lower)
        assert host.result(windows[lower]) == (2, {"Subject": "gemeinsam"})
    finally:
        host.kill()


def clipboard(app):
    """The X clipboard's text, which Wine's clipboard is kept in step with."""
    done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=app.env, capture_output=True,
                          timeout=RUN_LIMIT, check=False)
    return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else ""


@pytest.mark.parametrize("name, opened", [("Preisliste.txt", "Preisliste.txt"), ("Preisliste.xyz", "Fehler")])
def test_an_attachment_opens_with_the_program_windows_has_for_its_type(app, tmp_path, name, opened):
    # A bare prefix knows notepad for text files but names no type for them: the test gives it one.
    subprocess.run(["wine", "reg", "add", r"HKCR\.txt", "/ve", "/d", "txtfile", "/f"], env=app.env,
                   capture_output=True, timeout=RUN_LIMIT, check=True)
    folder = tmp_path / "Anhänge"
    folder.mkdir()
    (folder / name).write_text("Preise\r\n", encoding="cp1252")
    host = app.start("Anlage", Mail_Attachments=name, Mail_AttachmentsPath=windows_path(folder))
    try:
        window = host.window("Anlage")
        # The first attachment's line in the list, opened as a user opens it.
        app.xdotool("mousemove", "--window", window, "180", "145", "click", "--repeat", "2", "--delay", "80", "1")
        # Notepad's caption names the file; a type without a program gives the "Fehler" box over the editor.
        shown = host.window(f"{opened}.*" if opened != "Fehler" else "Fehler")
        if opened == "Fehler":
            # The box says why, as Windows' own boxes do, copied with Ctrl+C.
            host.press(shown, "ctrl+c")
            told = "Für diesen Dateityp ist kein Programm zum Öffnen eingerichtet: "
            assert wait_until(lambda: told in clipboard(app))
            [line] = [line for line in clipboard(app).splitlines() if told in line]
            assert line.endswith(name)
            host.press(shown, "Return")
        host.click(window, "Abbrechen")
        assert host.result()[0] == 3
    finally:
        host.kill()
        for pid in wine_processes(app.env, "notepad.exe"):
            os.kill(pid, signal.SIGKILL)


def word_list(app):
    """The user's word list in the app's Wine prefix, %LOCALAPPDATA%\\skribol\\woerterbuch.txt."""
    users = os.path.join(app.env["WINEPREFIX"], "drive_c", "users")
    [user] = [name for name in os.listdir(users) if name != "Public"]
    return os.path.join(users, user, "AppData", "Local", "skribol", "woerterbuch.txt")


# A made-up word with an umlaut; its context menu offers one suggestion ("Knödel"), then the add.
OWN_WORD = "Knödelzqx"


def add_to_dictionary(app, tmp_path, title, body):
    """Opens an editor on the body, adds its misspelt first word by the context menu (its mark goes) and closes
    the window."""
    host = app.start(title, Mail_TextBody=body)
    try:
        window = host.window(title)
        assert wait_until(lambda: red_pixels(app, window, tmp_path, FIRST_LINE) > 0)
        shown = visible_windows(app)
        host.app.xdotool("mousemove", "--window", window, "40", "293", "click", "3")
        # The keys go to the menu once it shows.
        assert wait_until(lambda: visible_windows(app) - shown)
        host.app.xdotool("key", "--clearmodifiers", "Down", "Down", "Return")
        assert wait_until(lambda: red_pixels(app, window, tmp_path, FIRST_LINE) == 0)
        host.click(window, "Abbrechen")
        assert host.result()[0] == 3
    finally:
        host.kill()


def visible_windows(app):
    try:
        return set(app.xdotool("search", "--onlyvisible", "--name", "").split())
    except subprocess.CalledProcessError:
        return set()


def test_a_word_added_to_the_dictionary_is_kept_for_the_next_editor_in_utf8(app, tmp_path):
    listed = word_list(app)
    shutil.rmtree(os.path.dirname(listed), ignore_errors=True)
    # A list from before: the word goes after its last line.
    os.makedirs(os.path.dirname(listed))
    with open(listed, "wb") as file:
        file.write("Zwiebelqx\n".encode())
    add_to_dictionary(app, tmp_path, "Wörter", f"{OWN_WORD}\nEin Fehlr")
    with open(listed, "rb") as file:
        assert file.read() == f"Zwiebelqx\n{OWN_WORD}\n".encode()
    # The next editor reads it: the word has no mark, while the second line's misspelt word still has one.
    host = app.start("Wieder", Mail_TextBody=f"{OWN_WORD}\nEin Fehlr")
    try:
        window = host.window("Wieder")
        assert wait_until(lambda: red_pixels(app, window, tmp_path, SECOND_LINE) > 0)
        assert red_pixels(app, window, tmp_path, FIRST_LINE) == 0
        host.click(window, "Abbrechen")
        assert host.result()[0] == 3
    finally:
        host.kill()


# Wine 8 makes no junction or symbolic link of its own (mklink makes nothing) and follows a Linux link as if it
# were the file, so a link in the list's place cannot be planted here; a file or a folder can.
@pytest.mark.parametrize("plant", ["file as folder", "folder as list"])
def test_a_planted_place_for_the_word_list_is_left_as_it_is(app, tmp_path, plant):
    listed = word_list(app)
    folder = os.path.dirname(listed)
    shutil.rmtree(folder, ignore_errors=True)
    if os.path.lexists(folder):
        os.remove(folder)
    target = tmp_path / "target.txt"
    target.write_bytes(b"fremd\n")
    if plant == "file as folder":
        shutil.copyfile(target, folder)
    else:
        os.makedirs(listed)
    add_to_dictionary(app, tmp_path, "Gepflanzt", f"{OWN_WORD}\nEin Fehlr")
    # The word still loses its mark for this mail; what stood there is left as it was.
    if plant == "file as folder":
        with open(folder, "rb") as file:
            assert file.read() == b"fremd\n"
        os.remove(folder)
    else:
        assert os.listdir(listed) == []
        shutil.rmtree(folder)
