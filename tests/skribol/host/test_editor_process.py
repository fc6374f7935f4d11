"""The editor in host processes of their own: without a display, and ending right after a call or with a
window still open, every run."""
import os
import shutil
import subprocess
import tempfile

import pytest

from skribol_host import GESENDET, host_environment

HOST = os.environ.get("SKRIBOL_C_HOST")
RUNS = 30


def run_host(*arguments, env=None, timeout=60):
    return subprocess.run([HOST, *arguments], capture_output=True, text=True, timeout=timeout,
                          env=env if env is not None else host_environment())


def test_without_a_display_the_host_lives_on_with_fehler_and_a_record():
    env = host_environment(remove=("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"))
    # The trace goes only into a folder that others may not write.
    folder = tempfile.mkdtemp(prefix="skribol-nodisplay-")
    trace = os.path.join(folder, "trace.log")
    env.update(TOLV_TRACE="1", TOLV_TRACE_FILE=trace)
    result = run_host("no-display", env=env)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "lebt"
    with open(trace, encoding="utf-8", errors="replace") as f:
        assert "Keine Anzeige" in f.read()
    shutil.rmtree(folder)


def test_a_display_that_does_not_answer_is_no_display():
    env = dict(host_environment(remove=("QT_QPA_PLATFORM",)), DISPLAY=":4711")
    result = run_host("no-display", env=env)
    assert result.returncode == 0, result.stderr


def test_c_host_sends_and_releases_everything(smtp_server):
    server = smtp_server()
    result = run_host("send", str(server.port))
    assert result.returncode == 0, result.stderr
    assert result.stdout.split()[0] == str(GESENDET)
    assert server.messages[0].message["Subject"] == "Vom C-Host"


def test_c_host_search_and_spaeter_senden():
    result = run_host("later")
    assert result.returncode == 0, result.stderr


@pytest.mark.parametrize("scenario", ["exit-after", "exit-open"])
def test_hosts_end_cleanly_after_a_call_and_with_a_window_open(scenario):
    for run in range(RUNS):
        result = run_host(scenario, timeout=60)
        assert result.returncode == 0, f"run {run}: {result.returncode}\n{result.stderr[-3000:]}"
