import errno
import fcntl
import os
import random
import socket
import stat
import tempfile
import time

# Every test process picks listening ports at once. A port the kernel hands out for bind(0) comes from the
# ephemeral range, which every client connection on the machine draws its own port from as well: between our
# look and the server's bind, a connection of another test could take it, and the server would not start.
# So servers listen below that range, and a port is claimed by a lock that its process holds until it ends.
_claimed = {}


def _ephemeral_start():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def _lock_folder():
    folder = os.path.join(tempfile.gettempdir(), f"varnok-test-ports-{os.getuid()}")
    try:
        os.mkdir(folder, 0o700)
    except FileExistsError:
        pass
    info = os.lstat(folder)
    if not stat.S_ISDIR(info.st_mode) or info.st_uid != os.getuid() or info.st_mode & 0o077:
        raise RuntimeError(f"{folder} is not a private folder of this user")
    return folder


def _claim(folder, port):
    descriptor = os.open(os.path.join(folder, str(port)), os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC,
                         0o600)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError as e:
        os.close(descriptor)
        if e.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
            return False
        raise
    _claimed[port] = descriptor
    return True


def free_port():
    """A loopback port nobody listens on, below the ephemeral range, kept for this process alone."""
    folder = _lock_folder()
    top = min(_ephemeral_start(), 65536) - 1
    for _ in range(2000):
        port = random.randint(10000, top)
        if port in _claimed or not _claim(folder, port):
            continue
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue  # something outside the tests listens there; the claim stays so it is not tried again
        return port
    raise RuntimeError("no free loopback port below the ephemeral range")


def wait_for_port(port, timeout=15.0, host="127.0.0.1"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection((host, port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")
