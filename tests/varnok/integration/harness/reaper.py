"""Stops a server of a test run whose process ended without its clean-up (a crash, a kill)."""
import os
import subprocess
import sys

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
