"""A host window as the editor's owner under X11: transient for it, opened over its centre."""
import ctypes
import os
import re
import subprocess
import tempfile

# Read by the trace when this process first uses it; the editor programs inherit it.
TRACE_FILE = os.path.join(tempfile.mkdtemp(prefix="skribol-owner-"), "trace.log")
os.environ["TOLV_TRACE_FILE"] = TRACE_FILE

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


def switch_host_trace():
    """The host's own trace, switched as the gesture does; the editor program follows it."""
    ctypes.CDLL("libtolvtrace.so.1")._ZN4Tolv10TOLV_TRACE6SWITCHEv()


def test_an_owner_id_that_names_no_window_is_not_written_and_the_trace_says_so(skribol, driver):
    missing = 0x3fffff  # an id no client of this display was given
    switch_host_trace()
    try:
        call = skribol.start(owner=missing, content=make_record(MailContentInfo, Subject="ohne Besitzer"))
        window = driver.wait_editor()
        transient = subprocess.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"], capture_output=True,
                                   text=True)
        assert "window id" not in transient.stdout
        driver.click(window, "btnAbbrechen")
        assert call.result()[0] == ABGEBROCHEN
    finally:
        switch_host_trace()
    with open(TRACE_FILE, encoding="utf-8", errors="replace") as f:
        trace = f.read()
    assert f"Besitzerfenster {missing} nicht gefunden: kein WM_TRANSIENT_FOR gesetzt" in trace
