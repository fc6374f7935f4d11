"""A private Courier (courier-pop3d and courier-imapd, as Debian 12 configures them) on free loopback ports.

Courier logs in the way many providers do: its POP3 offers USER/PASS and no SASL at all, its IMAP offers the
LOGIN command and no AUTH= mechanism before TLS (AUTH=PLAIN after STARTTLS). In tests:
`Courier(directory, cert, key).start()`, then `add_user()` hands out a user whose Maildir the test seeds with
`deliver(raw_bytes)` (the `Mailbox` of harness.dovecot); `log_text()` is what Courier logged.

How Courier gets here. Debian's courier packages conflict with the installed Dovecot (both provide
imap-server and pop3-server), so they are never installed. `courier_tree()` fetches the packages below with
`apt-get download` from the machine's own apt sources (Debian's archive) into a cache folder under the build
tree (`$VARNOK_BUILD_DIR/test-servers/courier`, else /var/tmp/varnok-courier) and unpacks them there with
`dpkg-deb -x`; a second run finds them unpacked. Courier's programs have their paths built in
(/etc/courier, /usr/lib/courier-authlib, the authdaemon socket under /run/courier, the user "courier" that
runs couriertls). So each server runs in a mount and PID namespace of its own (`unshare`, as root): the
unpacked /usr and a folder with our /etc/courier, passwd and group lie over the system's as read-only
overlays, /run is a fresh tmpfs, and nothing outside the namespace sees any of it. Users live in a userdb
of our own (authuserdb, built with Courier's makedatprog), TLS is couriertls with the test CA's
certificate. Killing the namespace's first process ends every Courier process in it.
"""
import base64
import ctypes
import fcntl
import hashlib
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import uuid

from .dovecot import Mailbox, _mail_owner, _server_environment
from .logs import read_log
from .ports import free_port, wait_for_port

PACKAGES = ["courier-base", "courier-pop", "courier-imap", "courier-authlib", "courier-authdaemon",
            "courier-authlib-userdb", "libcourier-unicode4", "libgamin0", "libidn12", "libltdl7", "libgdbm6",
            "libpcre3"]
POOLED_USERS = 24
# Every pooled user's password holds what an IMAP login must quote or send as a literal.
PASSWORD_STEM = 'Ge heim"\\{}ä-'
TLS_USER = "nobody"  # runs couriertls under the name "courier"


def _cache_dir():
    build = os.environ.get("VARNOK_BUILD_DIR")
    return os.path.join(build, "test-servers", "courier") if build else "/var/tmp/varnok-courier"


def _download(folder):
    command = ["apt-get", "download", "-q", "-o", "APT::Sandbox::User=root", *PACKAGES]
    fetched = subprocess.run(command, cwd=folder, capture_output=True, text=True)
    if fetched.returncode != 0:
        # A fresh machine may not have read its package lists yet.
        subprocess.run(["apt-get", "update", "-q"], capture_output=True, text=True)
        fetched = subprocess.run(command, cwd=folder, capture_output=True, text=True)
    if fetched.returncode != 0:
        raise RuntimeError("apt-get download of Courier failed:\n" + fetched.stdout + fetched.stderr)


def courier_tree():
    """The unpacked packages' root, fetched and unpacked on first use (under a lock: tests run in parallel)."""
    cache = _cache_dir()
    os.makedirs(cache, exist_ok=True)
    root = os.path.join(cache, "root")
    stamp = os.path.join(cache, "unpacked")
    with open(os.path.join(cache, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(stamp):
            with open(stamp) as f:
                if f.read().split() == PACKAGES:
                    return root
        debs = os.path.join(cache, "debs")
        shutil.rmtree(debs, ignore_errors=True)
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(debs)
        _download(debs)
        for name in sorted(os.listdir(debs)):
            subprocess.run(["dpkg-deb", "-x", os.path.join(debs, name), root], check=True, capture_output=True)
        os.chmod(cache, 0o755)
        with open(stamp, "w") as f:
            f.write(" ".join(PACKAGES))
    return root


def _die_with_parent():
    # The namespace dies with its first process, and that with us, however the test run ends.
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def _hash(password):
    return "{SHA512}" + base64.b64encode(hashlib.sha512(password.encode("utf-8")).digest()).decode("ascii")


class Courier:
    """One Courier: POP3 on `pop3`, IMAP on `imap`, each with STARTTLS when a certificate is given."""

    def __init__(self, directory, cert=None, key=None, tls_required=False):
        """tls_required: Courier's POP3_TLS_REQUIRED and IMAP_TLS_REQUIRED, no login before STARTTLS (IMAP says
        LOGINDISABLED)."""
        self.dir = os.path.abspath(directory)
        self.cert, self.key = cert, key
        self.tls = bool(cert and key)
        self.tls_required = tls_required
        self.pop3 = free_port()
        self.imap = free_port()
        self.etc = os.path.join(self.dir, "etc")
        self.mail_root = os.path.join(self.dir, "mail")
        self.mailboxes = {}
        self._pool = []
        self._process = None

    # --- config ---------------------------------------------------------------------------------------------
    def _write_etc(self):
        courier_etc = os.path.join(self.etc, "courier")
        os.makedirs(courier_etc, exist_ok=True)
        with open(os.path.join(courier_etc, "authdaemonrc"), "w") as f:
            # DEBUG_LOGIN stays 0: at 2 authdaemond logs the passwords it was given.
            f.write('authmodulelist="authuserdb"\ndaemons=3\nauthdaemonvar=/run/courier/authdaemon\n'
                    'DEBUG_LOGIN=0\nDEFAULTOPTIONS=""\nLOGGEROPTS=""\n')
        tls = pwd.getpwnam(TLS_USER)
        for name, line in (("passwd", f"courier:x:{tls.pw_uid}:{tls.pw_gid}:Courier:/nonexistent:/usr/sbin/nologin\n"),
                           ("group", f"courier:x:{tls.pw_gid}:\n")):
            with open(f"/etc/{name}") as f:
                system = f.read()
            with open(os.path.join(self.etc, name), "w") as f:
                f.write(system + ("" if system.endswith("\n") else "\n") + line)
        uid, gid = _mail_owner()
        users = "".join(f"{box.name}\tuid={uid}|gid={gid}|home={os.path.dirname(box.maildir)}|mail={box.maildir}|_=\n"
                        for box in self.mailboxes.values())
        shadow = "".join(f"{box.name}\tsystempw={_hash(box.password)}\n" for box in self.mailboxes.values())
        makedat = os.path.join(self.root, "usr/lib/courier/courier-authlib/makedatprog")
        env = dict(_server_environment(), LD_LIBRARY_PATH=os.path.join(self.root, "usr/lib/x86_64-linux-gnu"))
        for name, text in (("userdb", users), ("userdbshadow", shadow)):
            subprocess.run([makedat, "-", os.path.join(courier_etc, name + ".tmp"),
                            os.path.join(courier_etc, name + ".dat")],
                           input=(text + ".\n").encode("utf-8"), check=True, capture_output=True, env=env)
        os.chmod(os.path.join(courier_etc, "userdbshadow.dat"), 0o600)
        if self.tls:
            pem = os.path.join(self.dir, "server.pem")
            with open(pem, "w") as out:
                for part in (self.key, self.cert):
                    with open(part) as f:
                        out.write(f.read())
            os.chown(pem, tls.pw_uid, tls.pw_gid)
            os.chmod(pem, 0o600)

    def _script(self):
        root, d = self.root, self.dir
        starttls = "YES" if self.tls else "NO"
        tls = f"TLS_CERTFILE={d}/server.pem; TLS_CACHEFILE=; TLS_DHPARAMS=;"
        required = "1" if self.tls_required else "0"
        tcpd = "/usr/sbin/couriertcpd -address=127.0.0.1 -maxprocs=\\$MAXDAEMONS -maxperip=\\$MAXDAEMONS \\$TCPDOPTS"
        return f"""#!/bin/sh
# Written by the Varnok test harness; runs as the first process of a private mount and PID namespace.
set -e
mount -t overlay overlay -o ro,lowerdir={root}/usr:/usr /usr
mount -t overlay overlay -o ro,lowerdir={self.etc}:/etc /etc
mount -t tmpfs tmpfs /run
mkdir -p /run/courier/authdaemon
(set -a; . /etc/courier/authdaemonrc; exec /usr/lib/courier/courier-authlib/authdaemond) >{d}/authdaemon.log 2>&1 &
# Debian's own settings, as its init scripts read them, with our ports and certificate.
env -i PATH=/usr/bin:/bin /bin/sh -c "set -a; . {root}/etc/courier/pop3d; . {root}/etc/courier/pop3d-ssl;
  POP3_STARTTLS={starttls}; POP3_TLS_REQUIRED={required}; {tls}
  exec {tcpd} {self.pop3} /usr/lib/courier/courier/courierpop3login /usr/lib/courier/courier/courierpop3d Maildir" \
  >{d}/pop3.log 2>&1 &
env -i PATH=/usr/bin:/bin /bin/sh -c "set -a; . {root}/etc/courier/imapd; . {root}/etc/courier/imapd-ssl;
  IMAP_STARTTLS={starttls}; IMAP_TLS_REQUIRED={required}; {tls}
  exec {tcpd} {self.imap} /usr/lib/courier/courier/imaplogin /usr/bin/imapd Maildir" >{d}/imap.log 2>&1 &
wait
"""

    # --- life -----------------------------------------------------------------------------------------------
    def start(self, pooled_users=POOLED_USERS):
        self.root = courier_tree()
        os.makedirs(self.mail_root, exist_ok=True)
        os.chmod(self.dir, 0o755)
        for _ in range(pooled_users):
            self._pool.append(self._make_mailbox())
        self._write_etc()
        script = os.path.join(self.dir, "run.sh")
        with open(script, "w") as f:
            f.write(self._script())
        with open(os.path.join(self.dir, "namespace.log"), "wb") as log:
            self._process = subprocess.Popen(
                ["unshare", "--fork", "--pid", "--kill-child", "--mount", "--propagation", "private", "/bin/sh",
                 script], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                env=_server_environment(), preexec_fn=_die_with_parent)
        try:
            for port in (self.pop3, self.imap):
                wait_for_port(port)
        except RuntimeError as e:
            self.stop()
            raise RuntimeError(f"Courier did not start ({e}):\n" + self.log_text())
        return self

    def stop(self):
        # unshare ignores SIGTERM while it waits; its SIGKILL ends the namespace's first process and with it
        # every process in the namespace.
        if self._process and self._process.poll() is None:
            self._process.kill()
            self._process.wait(10)

    def log_text(self):
        return "".join(read_log(os.path.join(self.dir, name))
                       for name in ("namespace.log", "authdaemon.log", "pop3.log", "imap.log"))

    # --- users ----------------------------------------------------------------------------------------------
    def _make_mailbox(self):
        name = "c" + uuid.uuid4().hex[:10]
        maildir = os.path.join(self.mail_root, name, "Maildir")
        os.makedirs(maildir)
        box = Mailbox(name, PASSWORD_STEM + uuid.uuid4().hex[:8], maildir)
        os.chown(os.path.dirname(maildir), *_mail_owner())
        self.mailboxes[name] = box
        return box

    def add_user(self):
        """A fresh user with an empty Maildir, from the users made before the start."""
        if not self._pool:
            raise RuntimeError("no Courier user left: raise POOLED_USERS")
        return self._pool.pop()


# --- pytest fixtures (import them into a test module) -------------------------------------------------------
try:
    import pytest
except ImportError:
    pytest = None

if pytest:
    def _running(**kwargs):
        # Courier's users must reach the folder: pytest's temporary folders are private to root.
        directory = tempfile.mkdtemp(prefix="varnok-courier-")
        server = Courier(directory, **kwargs)
        try:
            server.start()
            yield server
        finally:
            server.stop()
            if not os.environ.get("VARNOK_KEEP_COURIER"):
                shutil.rmtree(directory, ignore_errors=True)

    @pytest.fixture(scope="session")
    def courier(pki):
        """One Courier for the whole run: POP3 and IMAP, plain and STARTTLS, the test CA's certificate."""
        yield from _running(cert=pki["cert"], key=pki["key"])

    @pytest.fixture(scope="session")
    def courier_tls_required(pki):
        """A Courier that takes no login before STARTTLS: its IMAP says LOGINDISABLED."""
        yield from _running(cert=pki["cert"], key=pki["key"], tls_required=True)

    @pytest.fixture
    def courier_box(courier):
        return courier.add_user()


if __name__ == "__main__":
    # Fetches and unpacks Courier ahead of the tests: python3 -m harness.courier
    print(courier_tree(), file=sys.stdout)
