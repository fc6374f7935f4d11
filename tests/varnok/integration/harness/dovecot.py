"""A private Dovecot (POP3 and IMAP) on free loopback ports, started as root from its own config.

In tests: `Dovecot(directory, cert, key).start()`, then `add_user(name, password)` gives a `Mailbox` whose
Maildir the test seeds with `deliver(raw_bytes)`. Standalone (for the main job):

    /usr/bin/python3 -m harness.dovecot --serve DIR --maildir PATH --user demo --password-file F [--cert C --key K]
    /usr/bin/python3 -m harness.dovecot --stop DIR

--serve starts Dovecot in the background and prints the ports as shell assignments.
"""
import argparse
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import uuid

try:
    from . import reaper
    from .logs import read_log
    from .ports import free_port, wait_for_port
except ImportError:  # run as a plain script
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from harness import reaper
    from harness.logs import read_log
    from harness.ports import free_port, wait_for_port

DOVECOT = shutil.which("dovecot") or "/usr/sbin/dovecot"
DOVEADM = shutil.which("doveadm") or "/usr/bin/doveadm"
MAIL_USER = "dovecot"
POOLED_USERS = 64


def _server_environment():
    """The environment without a sanitizer preloaded for the test process: Dovecot is not built for it."""
    return {k: v for k, v in os.environ.items()
            if k != "LD_PRELOAD" and not k.startswith(("ASAN_", "UBSAN_", "LSAN_"))}


def _port_is_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def _mail_owner():
    entry = pwd.getpwnam(MAIL_USER)
    return entry.pw_uid, entry.pw_gid


def _chown_tree(path):
    uid, gid = _mail_owner()
    for root, dirs, files in os.walk(path):
        os.chown(root, uid, gid)
        for name in dirs + files:
            os.chown(os.path.join(root, name), uid, gid, follow_symlinks=False)


class Mailbox:
    """One user's Maildir."""

    def __init__(self, name, password, maildir):
        self.name = name
        self.password = password
        self.maildir = maildir
        uid, gid = _mail_owner()
        for sub in ("", "cur", "new", "tmp"):
            path = os.path.join(maildir, sub)
            os.makedirs(path, exist_ok=True)
            os.chown(path, uid, gid)
        self._counter = 0

    def deliver(self, raw):
        """Drops one message into new/, owned by the mail user; messages keep the order of delivery."""
        if isinstance(raw, str):
            raw = raw.encode("utf-8")
        self._counter += 1
        name = f"{int(time.time())}.{self._counter:06d}_{uuid.uuid4().hex}.varnok"
        tmp = os.path.join(self.maildir, "tmp", name)
        with open(tmp, "wb") as f:
            f.write(raw)
        os.chown(tmp, *_mail_owner())
        os.rename(tmp, os.path.join(self.maildir, "new", name))
        return name

    def messages(self):
        """The raw messages still in the mailbox (new and cur), in the order of their file names."""
        found = []
        for sub in ("new", "cur"):
            folder = os.path.join(self.maildir, sub)
            for name in os.listdir(folder):
                found.append((name.split(":")[0], os.path.join(folder, name)))
        out = []
        for _, path in sorted(found):
            with open(path, "rb") as f:
                out.append(f.read())
        return out

    def flags(self):
        """Maildir flag letters of each message in cur/ ("S" = seen), by base name."""
        folder = os.path.join(self.maildir, "cur")
        return {n.split(":")[0]: (n.split(":2,")[1] if ":2," in n else "") for n in os.listdir(folder)}


class Dovecot:
    """One Dovecot instance. ssl=False gives a server that offers no TLS at all (no STARTTLS)."""

    def __init__(self, directory, cert=None, key=None, ssl=True, default_tls_ports=False,
                 plaintext_before_tls=True, address="127.0.0.1", mechanisms="plain login cram-md5", oauth=None,
                 oauth_mechanisms="oauthbearer xoauth2"):
        """default_tls_ports: also listen with implicit TLS on 127.0.0.1:993 and :995 when both are free.
        plaintext_before_tls=False: no password in clear before TLS (IMAP says LOGINDISABLED, POP3 refuses USER).
        address: where it listens; Dovecot counts a client from its own address as secured, so a server that is
        to refuse logins before TLS listens on 127.0.0.2 (the client comes from 127.0.0.1).
        mechanisms: the SASL mechanisms it offers.
        oauth: an oauth_issuer.Issuer; the server then takes only its access tokens (the token's "sub" is the
        user, its scope must hold "mail"), through oauth_mechanisms."""
        self.oauth = oauth
        self.oauth_mechanisms = oauth_mechanisms
        self.dir = os.path.abspath(directory)
        self.ssl = bool(ssl and cert and key)
        self.cert, self.key = cert, key
        self.plaintext_before_tls = plaintext_before_tls
        self.address = address
        self.mechanisms = mechanisms
        self.pop3 = free_port()
        self.imap = free_port()
        self.pop3s = free_port() if self.ssl else None
        self.imaps = free_port() if self.ssl else None
        both_free = self.ssl and default_tls_ports and _port_is_free(993) and _port_is_free(995)
        self.imaps_default = 993 if both_free else None
        self.pop3s_default = 995 if both_free else None
        self.conf = os.path.join(self.dir, "dovecot.conf")
        self.log_path = os.path.join(self.dir, "dovecot.log")
        self.users_path = os.path.join(self.dir, "users")
        self.mail_root = os.path.join(self.dir, "mail")
        self.mailboxes = {}
        self._pool = []  # users made before start, handed out one by one without rewriting the file

    # --- config -------------------------------------------------------------------------------------------
    def _listener(self, name, port, ssl):
        return f"  inet_listener {name} {{\n    address = {self.address}\n    port = {port}\n" \
               f"    ssl = {'yes' if ssl else 'no'}\n  }}\n"

    def _config(self):
        uid, gid = _mail_owner()
        tls = (f"ssl = yes\nssl_cert = <{self.cert}\nssl_key = <{self.key}\nssl_min_protocol = TLSv1.2\n"
               if self.ssl else "ssl = no\n")
        imap = self._listener("imap", self.imap, False)
        pop3 = self._listener("pop3", self.pop3, False)
        if self.ssl:
            imap += self._listener("imaps", self.imaps, True)
            pop3 += self._listener("pop3s", self.pop3s, True)
        if self.imaps_default:
            imap += self._listener("imaps_default", self.imaps_default, True)
            pop3 += self._listener("pop3s_default", self.pop3s_default, True)
        mechanisms = self.oauth_mechanisms if self.oauth else self.mechanisms
        if self.oauth:
            passdb = f"passdb {{\n  driver = oauth2\n  mechanisms = {mechanisms}\n  args = {self.dir}/oauth2.conf\n}}"
        else:
            passdb = f"passdb {{\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u {self.users_path}\n}}"
        return f"""# Written by the Varnok test harness.
base_dir = {self.dir}/run
state_dir = {self.dir}/state
log_path = {self.log_path}
instance_name = varnok-{os.path.basename(self.dir)}
protocols = imap pop3
listen = {self.address}
default_login_user = dovenull
default_internal_user = dovecot
first_valid_uid = {min(uid, 100)}
first_valid_gid = {min(gid, 100)}
mail_location = maildir:~/Maildir
{tls}disable_plaintext_auth = {"no" if self.plaintext_before_tls else "yes"}
auth_mechanisms = {mechanisms}
auth_verbose = yes
login_log_format_elements = user=<%u> method=%m rip=%r lip=%l mpid=%e %c
pop3_uidl_format = %08Xu%08Xv
{passdb}
userdb {{
  driver = passwd-file
  args = username_format=%u {self.users_path}
  default_fields = uid={uid} gid={gid}
}}
service imap-login {{
  chroot =
{imap}}}
service pop3-login {{
  chroot =
{pop3}}}
auth_failure_delay = 0
service anvil {{
  chroot =
  # Tests fail logins on purpose; no growing delay for 127.0.0.1.
  unix_listener anvil-auth-penalty {{
    mode = 0
  }}
}}
service stats {{
  unix_listener stats-reader {{
    mode = 0600
  }}
  unix_listener stats-writer {{
    mode = 0666
  }}
}}
"""

    def _write_users(self):
        lines = []
        for box in self.mailboxes.values():
            home = os.path.dirname(box.maildir)
            lines.append(f"{box.name}:{{PLAIN}}{box.password}::::{home}::\n")
        tmp = self.users_path + ".tmp"
        with open(tmp, "w") as f:
            f.writelines(lines)
        os.chmod(tmp, 0o644)
        # Dovecot re-reads the file when its mtime (in whole seconds) changes: make each write a new second.
        self._users_stamp = max(int(time.time()), getattr(self, "_users_stamp", 0) + 1)
        os.utime(tmp, (self._users_stamp, self._users_stamp))
        os.replace(tmp, self.users_path)
        if self.master_pid():
            # Dovecot looks at the file at most once a second: the new user is known from the next second on.
            time.sleep(1.0 - (time.time() % 1.0) + 0.05)

    # --- life -----------------------------------------------------------------------------------------------
    def start(self, pooled_users=POOLED_USERS):
        for sub in ("run", "state", "mail"):
            os.makedirs(os.path.join(self.dir, sub), exist_ok=True)
        os.chmod(self.dir, 0o755)
        with open(self.conf, "w") as f:
            f.write(self._config())
        if self.oauth:
            keys = os.path.join(self.dir, "keys")
            self.oauth.write_dovecot_keys(keys)
            with open(os.path.join(self.dir, "oauth2.conf"), "w") as f:
                f.write(f"introspection_mode = local\nlocal_validation_key_dict = fs:posix:prefix={keys}/\n"
                        "username_attribute = sub\nscope = mail\n")
        for _ in range(pooled_users):
            self._pool.append(self._make_mailbox("u" + uuid.uuid4().hex[:10], "Geheim-" + uuid.uuid4().hex[:8], None))
        self._write_users()
        try:
            self._launch()
        except RuntimeError:
            if not self.imaps_default:
                raise
            # Another run took 993/995 between our look and Dovecot's bind: go on without them.
            self.stop()
            self.imaps_default = self.pop3s_default = None
            with open(self.conf, "w") as f:
                f.write(self._config())
            self._launch()
        return self

    def _launch(self):
        # Dovecot daemonizes; a pipe on its stdout would keep the starter waiting for ever.
        # What it says before its log is open (a port it could not bind) goes to a file, never a pipe.
        start_errors = os.path.join(self.dir, "start-errors.txt")
        with open(start_errors, "wb") as errors:
            started = subprocess.run([DOVECOT, "-c", self.conf], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=errors, env=_server_environment())
        try:
            if started.returncode != 0:
                with open(start_errors, errors="replace") as errors:
                    said = errors.read(4096).strip()
                raise RuntimeError(f"dovecot exited with {started.returncode}" + (f": {said}" if said else ""))
            for port in self.ports():
                wait_for_port(port, host=self.address)
        except RuntimeError as e:
            raise RuntimeError(f"Dovecot did not start ({e}):\n" + self.log_text())

    def watch_parent(self):
        """Stops this Dovecot once the calling process is gone, however it ended."""
        self._reaper = reaper.watch_parent(os.path.join(self.dir, "run", "master.pid"),
                                           [DOVEADM, "-c", self.conf, "stop"], env=_server_environment())
        return self

    def ports(self):
        return [p for p in (self.pop3, self.imap, self.pop3s, self.imaps, self.imaps_default, self.pop3s_default) if p]

    def master_pid(self):
        try:
            with open(os.path.join(self.dir, "run", "master.pid")) as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            return None

    def stop(self):
        pid = self.master_pid()
        subprocess.run([DOVEADM, "-c", self.conf, "stop"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=_server_environment())
        reaper.stop_watching(getattr(self, "_reaper", None))
        if not reaper.wait_gone(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def log_problems(self):
        """Dovecot's warnings and errors, but for its own note that it was stopped."""
        return [line for line in self.log_text().splitlines()
                if any(level in line for level in (" Warning: ", " Error: ", " Fatal: ", " Panic: "))
                and "Killed with signal" not in line]

    def log_text(self):
        return read_log(self.log_path)

    # --- users ----------------------------------------------------------------------------------------------
    def _make_mailbox(self, name, password, maildir):
        maildir = maildir or os.path.join(self.mail_root, name, "Maildir")
        box = Mailbox(name, password, maildir)
        os.chown(os.path.dirname(maildir), *_mail_owner())
        self.mailboxes[name] = box
        return box

    def add_user(self, name=None, password=None, maildir=None):
        """A user with an empty Maildir (or the given one). Without name and password: a fresh user with its
        own password at once; otherwise the user is written and known to Dovecot within a second."""
        if name is None and password is None and maildir is None and self._pool:
            return self._pool.pop()
        box = self._make_mailbox(name or "u" + uuid.uuid4().hex[:10], password or "Geheim-" + uuid.uuid4().hex[:8],
                                 maildir)
        self._write_users()
        return box


# --- pytest fixtures (import them into a test module) -------------------------------------------------------
try:
    import pytest
except ImportError:  # standalone use
    pytest = None

if pytest:
    def _running(**kwargs):
        # Dovecot's own users must reach the folder: pytest's temporary folders are private to root.
        directory = tempfile.mkdtemp(prefix="varnok-dovecot-")
        os.chmod(directory, 0o755)
        server = Dovecot(directory, **kwargs)
        server.start()
        server.watch_parent()
        try:
            yield server
        finally:
            server.stop()
            # A failed login reads Dovecot's side of it from the test's output, not from a retry.
            for line in server.log_problems():
                print(f"dovecot {directory}: {line}", file=sys.__stderr__)
            if not os.environ.get("VARNOK_KEEP_DOVECOT"):
                shutil.rmtree(directory, ignore_errors=True)

    @pytest.fixture(scope="session")
    def dovecot(pki):
        """One Dovecot for the whole run: plain and STARTTLS listeners, implicit TLS ones, the test CA's cert."""
        yield from _running(cert=pki["cert"], key=pki["key"], default_tls_ports=True)

    @pytest.fixture(scope="session")
    def dovecot_without_tls():
        """A Dovecot that offers no TLS at all, so no STARTTLS either."""
        yield from _running(ssl=False)

    @pytest.fixture(scope="session")
    def dovecot_rogue(pki):
        """A Dovecot whose certificate the test CA did not sign."""
        yield from _running(cert=pki["rogue_cert"], key=pki["rogue_key"])

    @pytest.fixture(scope="session")
    def dovecot_tls_only_logins(pki):
        """A Dovecot on 127.0.0.2 that takes no password in clear before STARTTLS."""
        yield from _running(cert=pki["cert"], key=pki["key"], plaintext_before_tls=False, address="127.0.0.2")

    @pytest.fixture(scope="session")
    def oauth_issuer():
        from .oauth_issuer import Issuer
        return Issuer()

    @pytest.fixture(scope="session")
    def dovecot_oauth(pki, oauth_issuer):
        """A Dovecot that takes only access tokens of the test issuer, by OAUTHBEARER and XOAUTH2."""
        yield from _running(cert=pki["cert"], key=pki["key"], oauth=oauth_issuer)

    @pytest.fixture(scope="session")
    def dovecot_xoauth2(pki, oauth_issuer):
        """The same with XOAUTH2 alone."""
        yield from _running(cert=pki["cert"], key=pki["key"], oauth=oauth_issuer, oauth_mechanisms="xoauth2")

    @pytest.fixture(scope="session")
    def dovecot_without_cram_md5():
        """A Dovecot without TLS that offers the plain SASL logins alone (PLAIN, LOGIN), no CRAM-MD5."""
        yield from _running(ssl=False, mechanisms="plain login")

    @pytest.fixture
    def mailbox(dovecot):
        """A fresh user with an empty Maildir on the shared Dovecot."""
        return dovecot.add_user()


def _serve(args):
    cert, key = args.cert, args.key
    if bool(cert) != bool(key):
        sys.exit("--cert and --key go together")
    with open(args.password_file) as f:
        password = f.read().strip()
    os.makedirs(args.serve, exist_ok=True)
    server = Dovecot(args.serve, cert, key, ssl=bool(cert))
    maildir = os.path.abspath(args.maildir) if args.maildir else None
    if maildir:
        os.makedirs(maildir, exist_ok=True)
        _chown_tree(maildir)
    server.add_user(args.user, password, maildir)
    server.start(pooled_users=0)
    print(f"DOVECOT_CONF={server.conf}")
    print(f"DOVECOT_POP3_PORT={server.pop3}")
    print(f"DOVECOT_IMAP_PORT={server.imap}")
    if server.ssl:
        print(f"DOVECOT_POP3S_PORT={server.pop3s}")
        print(f"DOVECOT_IMAPS_PORT={server.imaps}")


def _stop(directory):
    conf = os.path.join(os.path.abspath(directory), "dovecot.conf")
    server = Dovecot.__new__(Dovecot)
    server.dir, server.conf = os.path.abspath(directory), conf
    server.stop()


def main(argv=None):
    parser = argparse.ArgumentParser(prog="harness.dovecot", description=__doc__.split("\n")[0])
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--serve", metavar="DIR", help="start Dovecot with its config and state in DIR")
    group.add_argument("--stop", metavar="DIR", help="stop the Dovecot started in DIR")
    parser.add_argument("--maildir", help="serve this Maildir as the user's mailbox")
    parser.add_argument("--user", default="demo")
    parser.add_argument("--password-file", help="the user's password, first line")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args(argv)
    if args.stop:
        _stop(args.stop)
        return
    if not args.password_file:
        parser.error("--serve needs --password-file")
    _serve(args)


if __name__ == "__main__":
    main()
