"""varnok editor run as a person runs it, its window worked through xdotool: real X input events."""
import json
import os
import subprocess
import time

CLI = os.environ.get("VARNOK_CLI", os.path.join(os.environ.get("VARNOK_BUILD_DIR", "../../../build/default"),
                                                "tools", "varnok"))
SANITIZED = os.environ.get("SKRIBOL_CLI_SANITIZED") == "1"
DISPLAY_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")
TIMEOUT = 30

# Places in the window, from its top-left corner: the top bar's buttons stand side by side from the left in
# a fixed order, the body fills the lower half.
BUTTONS = {"Senden": (51, 14), "Später senden": (140, 14), "Abbrechen": (240, 14), "Alle abbrechen": (341, 14)}
BODY = (360, 500)


def environment(display=None, leaks=False):
    env = {k: v for k, v in os.environ.items() if k not in DISPLAY_VARIABLES}
    if display:
        env["DISPLAY"] = display
    if SANITIZED:
        # The UI thread and Qt keep their memory until the process ends; without Qt every block is checked.
        env["ASAN_OPTIONS"] = f"detect_leaks={int(leaks)}:abort_on_error=1"
    return env


def parse(stdout):
    """The result code and the output record of the command's standard output."""
    lines = stdout.splitlines()
    record = {}
    for line in lines[1:]:
        name, _, value = line.partition(": ")
        record[name] = json.loads(value)
    return (lines[0] if lines else None), record


def run(*args, env=None):
    return subprocess.run([CLI, "editor", *args], capture_output=True, text=True, timeout=TIMEOUT,
                          env=env if env is not None else environment())


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=TIMEOUT, check=True,
                          env={**os.environ, "DISPLAY": display}).stdout


def xprop(display, window, name):
    return subprocess.run(["xprop", "-id", str(window), name], capture_output=True, text=True, timeout=TIMEOUT,
                          check=True, env={**os.environ, "DISPLAY": display}).stdout


class EditorRun:
    """One `varnok editor` in the background with the title given, and the window it opened."""

    def __init__(self, display, title, *args):
        self.display = display
        self.process = subprocess.Popen([CLI, "editor", "--title", title, *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, env=environment(display))
        self.window = self._find(lambda: xdotool(display, "search", "--onlyvisible", "--name", f"^{title}$"))

    def _find(self, search):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            try:
                found = search().split()
            except subprocess.CalledProcessError:  # xdotool exits 1 while nothing matches
                found = []
            if found:
                return int(found[0])
            if self.process.poll() is not None:
                raise AssertionError("varnok editor ended before a window showed: " + self.process.stderr.read())
            time.sleep(0.05)
        raise AssertionError("no editor window")

    def click(self, place):
        x, y = BUTTONS.get(place, place)
        xdotool(self.display, "mousemove", "--window", str(self.window), str(x), str(y), "click", "1")

    def type_into_body(self, text):
        # xdotool under Xvfb loses umlauts: ASCII only.
        assert text.isascii()
        self.click(BODY)
        xdotool(self.display, "key", "--clearmodifiers", "ctrl+End")
        xdotool(self.display, "type", "--delay", "5", text)

    def confirm_box(self):
        """Confirms the message box the editor shows with Return, in the box's own window."""
        # The window's own process: the editor program that the command's library started.
        pid = xprop(self.display, self.window, "_NET_WM_PID").rsplit("=", 1)[1].strip()
        box = self._find(lambda: " ".join(w for w in xdotool(self.display, "search", "--onlyvisible", "--pid", pid)
                                          .split() if int(w) != self.window))
        xdotool(self.display, "windowfocus", "--sync", str(box), "key", "Return")

    def result(self):
        stdout, stderr = self.process.communicate(timeout=TIMEOUT)
        code, record = parse(stdout)
        return self.process.returncode, code, record, stderr
