"""The process-wide trace: off unless TOLV_TRACE says on, read once, SWITCH toggles, file where it should be."""
import os
import socket
import stat
import subprocess

import pytest

PROBE = os.environ["TRACE_PROBE"]


def probe(tmp_path, env, *steps, home=True):
    clean = {k: v for k, v in os.environ.items() if not k.startswith(("TOLV_", "XDG_", "HOME", "TMPDIR"))}
    if home:
        clean["HOME"] = str(tmp_path / "home")
    clean.update(env)
    return subprocess.run([PROBE, *steps], env=clean, capture_output=True, text=True, timeout=60, check=True)


def run(tmp_path, env, *steps):
    return probe(tmp_path, env, *steps).stdout.strip()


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


OTHER_USER = 4242


def victim(tmp_path):
    """A file of the user's that a planted link points at: it must keep its bytes and its mode."""
    target = tmp_path / "victim"
    target.write_text("unberuehrt\n")
    target.chmod(0o644)
    return target


def plant(folder, mode, owner=None):
    folder.mkdir(parents=True, exist_ok=True)
    folder.chmod(mode)
    if owner is not None:
        os.chown(folder, owner, owner)


def planted_fallback(tmp_path, target):
    """HOME unset: another user made the fallback folder beforehand, open to all, with a link inside."""
    folder = tmp_path / f"varnok-trace-{os.getuid()}"
    plant(folder, 0o777, OTHER_USER)
    (folder / "trace.log").symlink_to(target)
    return {"TMPDIR": str(tmp_path)}


def link_at_named_file(tmp_path, target):
    folder = tmp_path / "eigen"
    plant(folder, 0o700)
    (folder / "trace.log").symlink_to(target)
    return {"TOLV_TRACE_FILE": str(folder / "trace.log")}


def folder_open_to_others(tmp_path, target):
    # Deep and long, so the text must cut the path.
    folder = tmp_path.joinpath(*["o" * 200] * 6)
    plant(folder, 0o777)
    return {"TOLV_TRACE_FILE": str(folder / "trace.log")}


def folder_open_to_its_group(tmp_path, target):
    folder = tmp_path / "gruppe"
    plant(folder, 0o770)
    return {"TOLV_TRACE_FILE": str(folder / "trace.log")}


def named_file(tmp_path, make):
    folder = tmp_path / "eigen"
    plant(folder, 0o700)
    make(folder / "trace.log")
    return {"TOLV_TRACE_FILE": str(folder / "trace.log")}


def fifo_nobody_reads(tmp_path, target):
    return named_file(tmp_path, lambda path: os.mkfifo(path, 0o600))


def fifo_someone_reads(tmp_path, target):
    def make(path):
        os.mkfifo(path, 0o600)
        # Held open by the test process for the probe's lifetime: the probe's open succeeds.
        READERS.append(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
    return named_file(tmp_path, make)


def socket_in_its_place(tmp_path, target):
    def make(path):
        listening = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listening.bind(str(path))
        listening.listen()
        READERS.append(listening)
    return named_file(tmp_path, make)


def folder_in_its_place(tmp_path, target):
    return named_file(tmp_path, lambda path: path.mkdir(mode=0o700))


def fifo_as_folder(tmp_path, target):
    os.mkfifo(tmp_path / "rohr", 0o600)
    return {"TOLV_TRACE_FILE": str(tmp_path / "rohr" / "trace.log")}


READERS = []


@pytest.fixture(autouse=True)
def close_readers():
    yield
    for reader in READERS:
        reader.close() if isinstance(reader, socket.socket) else os.close(reader)
    READERS.clear()


def folder_of_another_user(tmp_path, target):
    folder = tmp_path / "fremd"
    plant(folder, 0o755, OTHER_USER)
    return {"TOLV_TRACE_FILE": str(folder / "trace.log")}


def folder_is_a_link(tmp_path, target):
    real = tmp_path / "echt"
    plant(real, 0o700)
    (tmp_path / "verweis").symlink_to(real)
    return {"TOLV_TRACE_FILE": str(tmp_path / "verweis" / "trace.log")}


@pytest.mark.parametrize("attack, refused", [
    (planted_fallback, "gehört einem anderen Benutzer"),
    (link_at_named_file, "ist ein symbolischer Link"),
    (folder_open_to_others, "für andere beschreibbar"),
    (folder_open_to_its_group, "für andere beschreibbar"),
    (folder_of_another_user, "gehört einem anderen Benutzer"),
    (folder_is_a_link, "ein Link oder eine Datei"),
    # Without a reader the open would wait for ever; with one, the entries would go into the pipe.
    (fifo_nobody_reads, "keine gewöhnliche Datei"),
    (fifo_someone_reads, "keine gewöhnliche Datei"),
    (socket_in_its_place, "keine gewöhnliche Datei"),
    (folder_in_its_place, "keine gewöhnliche Datei"),
    (fifo_as_folder, "ein Link oder eine Datei"),
], ids=["planted-fallback", "link-at-named-file", "folder-open-to-others", "folder-open-to-its-group",
         "folder-of-another-user", "folder-is-a-link", "fifo-nobody-reads", "fifo-someone-reads", "socket",
         "folder-in-its-place", "fifo-as-folder"])
def test_a_planted_place_is_refused_and_said_once(tmp_path, attack, refused):
    if attack in (planted_fallback, folder_of_another_user) and os.geteuid() != 0:
        pytest.skip("another user's folder needs root to make")
    target = victim(tmp_path)
    env = {**attack(tmp_path, target), "TOLV_TRACE": "1"}
    done = probe(tmp_path, env, "text:geheim", "switch", "switch", "text:nochmal", home=False)
    assert read(target) == "unberuehrt\n"
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o644
    said = done.stderr.splitlines()
    assert len(said) == 1 and refused in said[0] and "kein Trace" in said[0], done.stderr
    assert len(said[0].encode()) < 400
    assert not [p for p in tmp_path.rglob("*.log*") if stat.S_ISREG(p.lstat().st_mode)]
    if attack is fifo_someone_reads:
        assert os.read(READERS[0], 4096) == b"", "nothing went into the pipe"


def test_a_file_it_did_not_create_keeps_its_mode_and_a_new_fallback_folder_is_private(tmp_path):
    # HOME unset and no folder there yet: the fallback folder is made, the user's alone.
    probe(tmp_path, {"TMPDIR": str(tmp_path), "TOLV_TRACE": "1"}, "text:neu", home=False)
    folder = tmp_path / f"varnok-trace-{os.getuid()}"
    assert stat.S_IMODE(os.stat(folder).st_mode) == 0o700
    assert stat.S_IMODE(os.stat(folder / "trace.log").st_mode) == 0o600
    assert ": neu\n" in read(folder / "trace.log")

    mine = tmp_path / "eigen" / "trace.log"
    plant(mine.parent, 0o755)
    mine.write_text("alt\n")
    mine.chmod(0o640)
    done = probe(tmp_path, {"TOLV_TRACE_FILE": str(mine), "TOLV_TRACE": "1"}, "text:dazu")
    assert done.stderr == ""
    assert read(mine).startswith("alt\n") and ": dazu\n" in read(mine)
    assert stat.S_IMODE(os.stat(mine).st_mode) == 0o640
