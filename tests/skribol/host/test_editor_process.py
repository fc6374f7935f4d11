"""The editor in host processes of their own: without a display, and ending right after a call or with a
window still open, every run."""
import os
import shutil
import subprocess
import tempfile
import time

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
        if scenario == "exit-open":
            # The editor program ends with its host.
            pid = int(result.stdout.split()[1])
            deadline = time.monotonic() + 10
            while not gone(pid) and time.monotonic() < deadline:
                time.sleep(0.02)
            assert gone(pid), f"run {run}: the editor program outlived its host"


def gone(pid):
    """Whether the process has ended (reaped, or a zombie whose windows are gone with it)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def window_exists(window):
    return subprocess.run(["xprop", "-id", str(window), "WM_NAME"], capture_output=True).returncode == 0


def test_a_host_killed_with_an_editor_open_leaves_no_window_and_no_program():
    host = subprocess.Popen([HOST, "hold-open"], stdout=subprocess.PIPE, text=True, env=host_environment())
    try:
        window, pid = (int(word) for word in host.stdout.readline().split())
        assert window_exists(window) and not gone(pid)
    finally:
        host.kill()
        host.wait()
    deadline = time.monotonic() + 10
    while (not gone(pid) or window_exists(window)) and time.monotonic() < deadline:
        time.sleep(0.02)
    assert gone(pid), "the editor program outlived its host"
    assert not window_exists(window), "the editor window outlived its host"


def test_an_editor_program_that_dies_gives_fehler_and_the_host_lives(tmp_path):
    trace = tmp_path / "trace.log"
    env = dict(host_environment(), TOLV_TRACE="1", TOLV_TRACE_FILE=str(trace))
    result = run_host("kill-editor", env=env)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "lebt"
    assert "Das Editorprogramm (Prozess" in trace.read_text(errors="replace")
    assert "wurde unerwartet beendet" in trace.read_text(errors="replace")
