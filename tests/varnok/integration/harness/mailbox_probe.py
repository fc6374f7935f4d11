"""Runs the retrieval component's probe program (tests/varnok/mailbox) and decodes what it printed."""
import base64
import json
import os
import subprocess
from dataclasses import dataclass, field


def probe_path():
    return os.path.join(os.environ["VARNOK_BUILD_DIR"], "tests", "varnok", "mailbox", "varnok_mailbox_probe")


@dataclass
class ProbeRun:
    returncode: int
    steps: list = field(default_factory=list)  # dicts, bytes decoded
    sent: list = field(default_factory=list)  # (bytes, data_stream)
    received: list = field(default_factory=list)
    failure: dict = None

    def step(self, name):
        return [s for s in self.steps if s["step"] == name]

    def sent_text(self):
        return b"".join(b for b, _ in self.sent)


def run_probe(tmp_path, server, port, protocol, user, password, steps, ssl=False, auth="plain", timeout=60):
    password_file = tmp_path / f"probe-password-{os.getpid()}"
    password_file.write_text(password + "\n")
    args = [probe_path(), "--server", server, "--port", str(port), "--protocol", protocol, "--auth", auth,
            "--user", user, "--password-file", str(password_file)]
    if ssl:
        args.append("--ssl")
    done = subprocess.run(args + list(steps), capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL)
    run = ProbeRun(done.returncode)
    for line in done.stdout.decode("utf-8").splitlines():
        item = json.loads(line)
        for key in ("bytes", "message", "conversation", "subject"):
            if item.get(key) is not None:
                item[key] = base64.b64decode(item[key])
        if "event" in item:
            (run.sent if item["event"] == "send" else run.received).append((item["bytes"], item["data"]))
        elif "failure" in item:
            run.failure = item
        else:
            run.steps.append(item)
    if done.returncode not in (0, 3):
        raise RuntimeError(f"probe failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return run
