"""What the editor program shares with its host: the trace switched by the user's gesture, and the program
itself, kept idle for the next call of the same thread."""
import ctypes
import os
import queue
import signal
import tempfile
import threading
import time

from harness.host import MailContentInfo, make_record
from skribol_host import ABGEBROCHEN, FEHLER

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


def calls_on_one_thread(skribol, subjects, between=None):
    """Calls one after another on a thread of its own, between(i) run on it before call i; the thread lives on
    until the returned event is set."""
    results = queue.Queue()
    stay = threading.Event()

    def run():
        for i, subject in enumerate(subjects):
            if between:
                between(i)
            results.put(skribol.call(content=make_record(MailContentInfo, Subject=subject)))
        stay.wait(120)

    threading.Thread(target=run, daemon=True).start()
    return results, stay


def test_a_program_kept_idle_is_not_taken_for_another_display(skribol, driver):
    display = os.environ["DISPLAY"]
    # The same server under another name: the program serves the display it was started for.
    names = [display, display + ".0"]

    def switch(i):
        os.environ["DISPLAY"] = names[i]

    results, stay = calls_on_one_thread(skribol, ["erste Anzeige", "zweite Anzeige"], between=switch)
    try:
        pids = []
        for _ in range(2):
            window = driver.wait_editor()
            pids.append(driver.window_pid(window))
            driver.click(window, "btnAbbrechen")
            assert results.get(timeout=30)[0] == ABGEBROCHEN
        assert pids[0] > 0 and pids[0] != pids[1]
    finally:
        stay.set()
        os.environ["DISPLAY"] = display


def test_a_program_kept_idle_is_not_taken_by_another_thread_while_its_own_lives(skribol, driver):
    results, stay = calls_on_one_thread(skribol, ["erster Faden"])
    try:
        window = driver.wait_editor()
        first = driver.window_pid(window)
        driver.click(window, "btnAbbrechen")
        assert results.get(timeout=30)[0] == ABGEBROCHEN
        assert running(first), "the program was not kept for the next call"
        call = skribol.start(content=make_record(MailContentInfo, Subject="anderer Faden"))
        window = driver.wait_editor()
        assert driver.window_pid(window) != first
        driver.click(window, "btnAbbrechen")
        assert call.result()[0] == ABGEBROCHEN
    finally:
        stay.set()


def test_a_reused_program_that_dies_after_accepting_gives_fehler_and_no_second_window(skribol, driver):
    results, stay = calls_on_one_thread(skribol, ["vorher", "stirbt"])
    try:
        window = driver.wait_editor()
        first = driver.window_pid(window)
        driver.click(window, "btnAbbrechen")
        assert results.get(timeout=30)[0] == ABGEBROCHEN
        window = driver.wait_editor()
        assert driver.window_pid(window) == first
        # The trace tells each program started.
        switch_host_trace(True)
        started = programs_started()
        os.kill(first, signal.SIGKILL)
        # Not tried again: the call ends, and no other program was started to open the mail a second time.
        code, output = results.get(timeout=30)
        assert code == FEHLER and output["Subject"] == "stirbt"
        assert programs_started() == started
    finally:
        switch_host_trace(False)
        stay.set()


def switch_host_trace(on):
    if host_trace_on() != on:
        ctypes.CDLL("libtolvtrace.so.1")._ZN4Tolv10TOLV_TRACE6SWITCHEv()


def programs_started():
    try:
        with open(os.environ["TOLV_TRACE_FILE"], encoding="utf-8", errors="replace") as trace:
            return trace.read().count("gestartet, Prozess")
    except FileNotFoundError:
        return 0


def test_an_ignored_sigchld_of_the_host_is_not_the_programs(skribol, driver):
    previous = signal.signal(signal.SIGCHLD, signal.SIG_IGN)
    try:
        call = skribol.start(content=make_record(MailContentInfo, Subject="Kinder"))
        window = driver.wait_editor()
        pid = driver.window_pid(window)
        with open(f"/proc/{pid}/status") as status:
            ignored = int(next(line for line in status if line.startswith("SigIgn:")).split()[1], 16)
        assert not ignored & (1 << (signal.SIGCHLD - 1)), "the program ignores SIGCHLD"
        driver.click(window, "btnAbbrechen")
        assert call.result()[0] == ABGEBROCHEN
    finally:
        signal.signal(signal.SIGCHLD, previous)
