"""The editor's information and warning boxes as the X server holds them: an empty caption, not the name of
the program that shows them. Real X input events through xdotool."""
import subprocess
import time

import pytest

from editor_cli import TIMEOUT, EditorRun, xdotool, xprop

TO_BUTTON = (58, 56)


def text_property(display, window, name):
    """The property's text, or None when the window has none."""
    line = xprop(display, window, name).strip()
    if "=" not in line:
        return None  # "NAME:  not found."
    value = line.split("=", 1)[1].strip()
    return value[1:-1] if value.startswith('"') else value


def box_over(editor):
    """The visible window that is transient for the editor: its message box."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        try:
            windows = xdotool(editor.display, "search", "--onlyvisible", "--name", ".*").split()
        except subprocess.CalledProcessError:
            windows = []
        for window in windows:
            if int(window) == editor.window:
                continue
            if f"# 0x{editor.window:x}" in xprop(editor.display, window, "WM_TRANSIENT_FOR"):
                return int(window)
        time.sleep(0.05)
    raise AssertionError("no box over the editor")


@pytest.mark.parametrize("button, box", [
    ("Später senden", "Email wird später verschickt"),
    (TO_BUTTON, "the built-in recipient search's warning"),
])
def test_information_and_warning_boxes_have_an_empty_caption(display, button, box):
    editor = EditorRun(display, "Beschriftung", "--to", "anna@example.org")
    editor.click(button)
    shown = box_over(editor)
    assert text_property(display, shown, "_NET_WM_NAME") == "", box
    assert text_property(display, shown, "WM_NAME") == "", box
    xdotool(display, "windowfocus", "--sync", str(shown), "key", "Return")
    if button != "Später senden":
        editor.click("Abbrechen")
    status, _, _, stderr = editor.result()
    assert status in (0, 1), stderr
