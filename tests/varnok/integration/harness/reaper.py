"""Stops a server of a test run whose process ended without its clean-up (a crash, a kill)."""
import os
import subprocess
import sys
import time

_WATCH = """
import os, subprocess, sys, time
parent, pid_file, stop = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
while os.path.exists(pid_file):
    try:
        os.kill(parent, 0)
    except ProcessLookupError:
        subprocess.run(stop, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        break
    time.sleep(0.5)
"""


def watch_parent(pid_file, stop_command, env=None):
    """Runs stop_command once this process is gone, while pid_file (the server's) exists. Returns the watcher."""
    return subprocess.Popen([sys.executable, "-c", _WATCH, str(os.getpid()), pid_file, *stop_command],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=env, start_new_session=True)


def stop_watching(watcher):
    if watcher is not None:
        watcher.terminate()
        watcher.wait(5)


def wait_gone(pid, seconds=10):
    """True once process pid has ended (or there was none), False if it still runs after `seconds`."""
    deadline = time.monotonic() + seconds
    while pid and time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.05)
    return not pid
