"""Qt for Windows as scripts/windows/build-qt.sh builds it: a small Widgets program compiled against it runs
under Wine on an Xvfb of its own, takes typed keys, a paste and a click, and does what they ask; Hunspell from
the same folder checks German words with the German dictionary beside it.

VARNOK_WINDOWS_QT names the folder that build-qt.sh printed. Needs Debian's MinGW-w64 (posix), Wine, Xvfb,
xdotool and xclip.
"""
import os
import shutil
import subprocess
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
# A run's bound: the first start of a Wine prefix alone takes seconds.
RUN_LIMIT = 120


@pytest.fixture(scope="module")
def qt():
    folder = os.environ.get("VARNOK_WINDOWS_QT", "")
    if not os.path.isfile(os.path.join(folder, ".complete")):
        pytest.fail("VARNOK_WINDOWS_QT names no folder that scripts/windows/build-qt.sh completed")
    return folder


@pytest.fixture(scope="module")
def app(qt, display, tmp_path_factory):
    folder = tmp_path_factory.mktemp("app")
    command = ["x86_64-w64-mingw32-g++-posix", "-std=c++17", "-O1", "-Wall", "-Wextra", "-Werror",
               "-o", str(folder / "probe.exe"), os.path.join(HERE, "probe.cpp")]
    # Qt's own headers, as system headers: their friend declarations warn under MinGW.
    for part in ("", "QtCore", "QtGui", "QtWidgets"):
        command += ["-isystem", os.path.join(qt, "include", part)]
    command += [f"-L{os.path.join(qt, 'lib')}", "-lQt6Widgets", "-lQt6Gui", "-lQt6Core"]
    subprocess.run(command, check=True, timeout=RUN_LIMIT)
    # What Windows finds beside the program, as an installed Qt program carries it.
    for dll in os.listdir(os.path.join(qt, "bin")):
        if dll.endswith(".dll"):
            shutil.copy(os.path.join(qt, "bin", dll), folder)
    os.makedirs(folder / "platforms")
    shutil.copy(os.path.join(qt, "plugins", "platforms", "qwindows.dll"), folder / "platforms")
    prefix = tmp_path_factory.mktemp("wine")
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               DISPLAY=display)
    env.pop("WINEPATH", None)
    yield folder, env
    subprocess.run(["wineserver", "-k"], env=env, timeout=RUN_LIMIT, check=False)


def xdotool(env, *args):
    done = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=RUN_LIMIT,
                          check=True)
    return done.stdout


def clipboard_text(env):
    done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True,
                          timeout=RUN_LIMIT, check=False)
    return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None


# xdotool types ASCII exactly under Wine, but not what needs a keysym the keyboard map lacks: text beyond ASCII
# goes through the clipboard, as a user pastes it.
@pytest.mark.parametrize("typed,pasted", [("Hallo Welt 42", ""), ("An: ", "Grüße aus Köln, Straße – 5 €")])
def test_typed_and_pasted_text_and_a_click_reach_the_window(app, typed, pasted):
    folder, env = app
    output = folder / "typed.txt"
    if output.exists():
        output.unlink()
    program = subprocess.Popen(["wine", str(folder / "probe.exe"), "Z:" + str(output).replace("/", "\\")],
                               env=env, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    clipboard = None
    try:
        window = xdotool(env, "search", "--sync", "--onlyvisible", "--name", "^Qt-Probe$").split()[0]
        geometry = dict(line.split("=", 1) for line in
                        xdotool(env, "getwindowgeometry", "--shell", window).splitlines())
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        # Wine draws the caption and the frame itself when no window manager runs: the client area is the
        # window's lower part. The line is 60 to 90 pixels above its lower edge, the button 10 to 45.
        xdotool(env, "mousemove", "--window", window, str(width // 2), str(height - 75), "click", "1")
        xdotool(env, "type", "--delay", "40", typed)
        if pasted:
            # xclip serves the clipboard until it is ended below; the paste waits until it does.
            clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], env=env,
                                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
            clipboard.stdin.write(pasted.encode("utf-8"))
            clipboard.stdin.close()
            deadline = time.monotonic() + RUN_LIMIT
            while clipboard_text(env) != pasted and time.monotonic() < deadline:
                time.sleep(0.05)
            xdotool(env, "key", "--clearmodifiers", "ctrl+v")
        xdotool(env, "mousemove", "--window", window, str(width // 2), str(height - 25), "click", "1")
        assert program.wait(RUN_LIMIT) == 0
    finally:
        for started in (program, clipboard):
            if started is not None and started.poll() is None:
                started.kill()
                started.wait()
    assert output.read_text(encoding="utf-8") == typed + pasted


def test_hunspell_checks_german_words_with_the_german_dictionary(qt, app):
    folder, env = app
    program = folder / "spell.exe"
    subprocess.run(["x86_64-w64-mingw32-g++-posix", "-std=c++17", "-O1", "-Wall", "-Wextra", "-Werror",
                    "-o", str(program), os.path.join(HERE, "spell.cpp"), "-isystem",
                    os.path.join(qt, "include", "hunspell"), f"-L{os.path.join(qt, 'lib')}", "-lhunspell-1.7"],
                   check=True, timeout=RUN_LIMIT)
    output = folder / "spelled.txt"
    # Words travel as UTF-8 in files: the command line would carry them in the ANSI code page.
    words = folder / "words.txt"
    words.write_text("Haus\nHauss\nBriefträger\nBrieftrager\nGrüße\nGrüsse\n", encoding="utf-8")
    dictionary = os.path.join(qt, "share", "hunspell", "de_DE")
    done = subprocess.run(["wine", str(program)] + ["Z:" + str(path).replace("/", "\\") for path in
                                                    (dictionary, words, output)],
                          env=env, cwd=folder, capture_output=True, timeout=RUN_LIMIT, check=False)
    assert done.returncode == 0, done.stderr[-2000:]
    assert output.read_text(encoding="utf-8").splitlines() == [
        "Haus: richtig", "Hauss: falsch", "Briefträger: richtig", "Brieftrager: falsch", "Grüße: richtig",
        "Grüsse: falsch"]
