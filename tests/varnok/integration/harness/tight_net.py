"""Runs a scenario in a process of its own inside a network namespace of its own, whose TCP buffers hold a few
KiB: a server that stops reading stops the client's writing at once, as across a real network, and not only
after the megabytes that the host's loopback buffers take (its send buffer grows to some 3 MB). Needs root.

    outcome = tight_net.run("test_send_wire:pipelined_batch", timeout=90, recipients=512)

The scenario is a function of a test module that starts its servers and calls the library itself (both are
inside the namespace) and returns what the test asserts on, as JSON.
"""
import fcntl
import importlib
import json
import os
import socket
import struct
import subprocess
import sys

# Per namespace since Linux 4.15: min, default and max of each socket's buffer.
BUFFERS = "4096 8192 8192"


def run(target, timeout, **arguments):
    """The call ends within timeout seconds or the test fails with subprocess.TimeoutExpired."""
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    done = subprocess.run(["unshare", "--net", sys.executable, os.path.abspath(__file__), target,
                           json.dumps(arguments)], capture_output=True, text=True, timeout=timeout, cwd=here)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])


def _loopback_up():
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH", b"lo", 0)
        flags = struct.unpack("16sH", fcntl.ioctl(s, siocgifflags, request)[:18])[1]
        fcntl.ioctl(s, siocsifflags, struct.pack("16sH", b"lo", flags | iff_up))


def _main(target, arguments):
    _loopback_up()
    for name in ("tcp_rmem", "tcp_wmem"):
        with open(f"/proc/sys/net/ipv4/{name}", "w") as f:
            f.write(BUFFERS)
    sys.path.insert(0, os.getcwd())
    module, _, function = target.partition(":")
    outcome = getattr(importlib.import_module(module), function)(**arguments)
    print(json.dumps(outcome))


if __name__ == "__main__":
    _main(sys.argv[1], json.loads(sys.argv[2]))
