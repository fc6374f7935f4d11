"""What the editor program shares with its host: the trace switched by the user's gesture, and the program
itself, kept idle for the next call of the same thread."""
import ctypes
import os
import queue
import tempfile
import threading
import time

from harness.host import MailContentInfo, make_record
from skribol_host import ABGEBROCHEN

# Read by the trace when this process first uses it; the editor programs inherit it.
os.environ["TOLV_TRACE_FILE"] = os.path.join(tempfile.mkdtemp(prefix="skribol-trace-"), "trace.log")

def host_trace_on():
    """The host's own trace (the one libskribol loaded)."""
    is_on = ctypes.CDLL("libtolvtrace.so.1")._ZN4Tolv10TOLV_TRACE4IsOnEv
    is_on.restype = ctypes.c_bool
    return is_on()


def wait_for(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.01)
    return condition()


def test_the_gesture_in_the_editor_switches_the_hosts_trace(skribol, driver):
    call = skribol.start(content=make_record(MailContentInfo, Subject="Spur"))
    assert not host_trace_on()
    window = driver.wait_editor()
    driver.gesture(window)
    assert wait_for(host_trace_on), "the host's trace did not switch on"
    driver.gesture(window)
    assert wait_for(lambda: not host_trace_on()), "the host's trace did not switch off"
    driver.click(window, "btnAbbrechen")
    assert call.result()[0] == ABGEBROCHEN


def test_a_later_call_of_the_same_thread_is_served_by_the_program_kept_idle(skribol, driver):
    results = queue.Queue()

    def two_calls():
        for subject in ("erster", "zweiter"):
            results.put(skribol.call(content=make_record(MailContentInfo, Subject=subject)))

    caller = threading.Thread(target=two_calls, daemon=True)
    caller.start()
    pids = []
    for _ in range(2):
        window = driver.wait_editor()
        pids.append(driver.window_pid(window))
        driver.click(window, "btnAbbrechen")
        assert results.get(timeout=30)[0] == ABGEBROCHEN
    caller.join(30)
    assert pids[0] > 0 and pids[0] == pids[1]
    # Another thread gets a program of its own.
    call = skribol.start(content=make_record(MailContentInfo, Subject="dritter"))
    window = driver.wait_editor()
    assert driver.window_pid(window) not in pids
    driver.click(window, "btnAbbrechen")
    assert call.result()[0] == ABGEBROCHEN


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def test_a_program_kept_idle_ends_itself_after_a_minute_without_a_call(skribol, driver):
    results = queue.Queue()
    done = threading.Event()

    def one_call_then_stay():
        # The program ends with the thread that started it: this one lives on and never calls again.
        results.put(skribol.call(content=make_record(MailContentInfo, Subject="bleibt kurz")))
        done.wait(120)

    caller = threading.Thread(target=one_call_then_stay, daemon=True)
    caller.start()
    try:
        window = driver.wait_editor()
        pid = driver.window_pid(window)
        driver.click(window, "btnAbbrechen")
        assert results.get(timeout=30)[0] == ABGEBROCHEN
        assert pid > 0 and running(pid), "the program was not kept for the next call"
        # Its minute, and some slack for a loaded machine.
        assert wait_for(lambda: not running(pid), seconds=90), "the idle program outlived its minute"
    finally:
        done.set()
        caller.join(10)
