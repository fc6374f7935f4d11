"""A host window as the editor's owner under X11: transient for it, opened over its centre."""
import re
import subprocess

from harness.host import MailContentInfo, make_record
from skribol_host import ABGEBROCHEN


def geometry(window):
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, check=True).stdout
    value = {key: int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
             for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
    return value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"], value["Height"]


def centre(window):
    x, y, width, height = geometry(window)
    return x + width / 2, y + height / 2


def test_editor_is_transient_for_its_owner_and_centred_over_it(skribol, driver):
    owner = driver.foreign_window(400, 300, 500, 300)
    call = skribol.start(owner=owner, content=make_record(MailContentInfo, Subject="mit Besitzer"))
    window = driver.wait_editor()
    transient = subprocess.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"], capture_output=True, text=True,
                               check=True).stdout
    assert int(transient.rsplit("#", 1)[1].strip(), 16) == owner
    (ox, oy), (ex, ey) = centre(owner), centre(window)
    assert abs(ox - ex) <= 1 and abs(oy - ey) <= 1
    driver.click(window, "btnAbbrechen")
    assert call.result()[0] == ABGEBROCHEN


def test_without_owner_no_transient_is_set(skribol, driver):
    call = skribol.start(content=make_record(MailContentInfo, Subject="frei"))
    window = driver.wait_editor()
    transient = subprocess.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"], capture_output=True, text=True)
    assert "window id" not in transient.stdout
    driver.click(window, "btnAbbrechen")
    assert call.result()[0] == ABGEBROCHEN
