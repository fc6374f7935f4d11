"""The process-wide trace: off unless TOLV_TRACE says on, read once, SWITCH toggles, file where it should be."""
import os
import stat
import subprocess

import pytest

PROBE = os.environ["TRACE_PROBE"]


def run(tmp_path, env, *steps):
    clean = {k: v for k, v in os.environ.items() if not k.startswith(("TOLV_", "XDG_"))}
    clean["HOME"] = str(tmp_path / "home")
    clean.update(env)
    done = subprocess.run([PROBE, *steps], env=clean, capture_output=True, text=True, timeout=60, check=True)
    return done.stdout.strip()


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


@pytest.mark.parametrize("env, steps, written, absent", [
    ({}, ["text:eins"], None, ["eins"]),
    ({"TOLV_TRACE": "0"}, ["text:eins", "switch", "text:zwei"], ["Trace eingeschaltet", "zwei"], ["eins"]),
    ({"TOLV_TRACE": "1"}, ["text:eins", "unsetenv", "text:zwei", "switch", "text:drei", "switch", "text:vier"],
     ["eins", "zwei", "Trace ausgeschaltet", "Trace eingeschaltet", "vier"], ["drei"]),
], ids=["off-by-default", "switched-on", "on-for-the-run"])
def test_switching(tmp_path, env, steps, written, absent):
    trace = tmp_path / "trace.log"
    run(tmp_path, {**env, "TOLV_TRACE_FILE": str(trace)}, *steps)
    if written is None:
        assert not trace.exists()
        return
    text = read(trace)
    positions = [text.find(w) for w in written]
    assert -1 not in positions and positions == sorted(positions), text
    for word in absent:
        assert f": {word}\n" not in text
    assert "trace_probe.cpp:" in text and " Probe: " in text


@pytest.mark.parametrize("env, where", [
    ({"XDG_STATE_HOME": "{tmp}/state"}, "{tmp}/state/varnok/trace.log"),
    ({}, "{tmp}/home/.local/state/varnok/trace.log"),
    ({"TOLV_TRACE_FILE": "{tmp}/eigen/t.log", "XDG_STATE_HOME": "{tmp}/state"}, "{tmp}/eigen/t.log"),
], ids=["state-home", "home", "named-file"])
def test_file_place_and_privacy(tmp_path, env, where):
    env = {k: v.format(tmp=tmp_path) for k, v in env.items()}
    where = where.format(tmp=tmp_path)
    assert run(tmp_path, env, "path") == where
    run(tmp_path, {**env, "TOLV_TRACE": "1"}, "text:hier")
    assert ": hier\n" in read(where)
    assert stat.S_IMODE(os.stat(where).st_mode) == 0o600
    assert stat.S_IMODE(os.stat(os.path.dirname(where)).st_mode) == 0o700
