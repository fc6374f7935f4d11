"""A private Exim submission server on a free loopback port, as a second maker beside Postfix.

Debian's exim4-daemon-light conflicts with the postfix package that the bootstrap script installs, so it is
never installed: `apt-get download` fetches it (and libidn12, which it needs) and `dpkg-deb -x` unpacks it
into a private folder (under the build folder, once). The logins through Dovecot's SASL need the dovecot
authenticator, which only exim4-daemon-heavy has: it is unpacked the same way, with the libraries it needs
that the bootstrap script does not install. Exim runs as a foreground daemon (`-bdf`) from its own
configuration (`-C`), spool and log, in a mount namespace of its own (`unshare -m`) in which a private copy
of /etc/passwd and /etc/group names the user Exim was built for (Debian-exim); the system's files and its
mail setup stay untouched. The private copy of the binary has no set-user-id bit, so the re-executions that
Exim makes of itself keep the private library path.

It logs in with PLAIN and LOGIN from a password file, or (oauth) with OAUTHBEARER and XOAUTH2 through the SASL
socket of a Dovecot that validates the test issuer's access tokens (Exim's dovecot authenticator), refuses a
sender that is not the login's own address at MAIL FROM, refuses a HELO name that is neither fully qualified nor an address literal, offers no
SMTPUTF8, and relays everything it accepts to a keeping aiosmtpd.
"""
import fcntl
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import time

from .logs import read_log
from .ports import free_port, wait_for_port
from .postfix import ADDRESS_USER, PASSWORDS, KeptSubmission, _logged
from .smtp_server import SmtpServer

PACKAGES = {"exim": ("exim4-daemon-light", "libidn12"),
            "exim-heavy": ("exim4-daemon-heavy", "libidn12", "libmariadb3", "libspf2-2")}


def _package_root(flavour):
    base = os.environ.get("VARNOK_BUILD_DIR") or tempfile.gettempdir()
    return os.path.join(os.path.abspath(base), "private-packages", flavour)


def unpacked_exim(flavour="exim"):
    """The unpacked Exim binary and its library path; fetched and unpacked on first use. flavour: "exim"
    (the light daemon) or "exim-heavy"."""
    root = _package_root(flavour)
    binary = os.path.join(root, "usr", "sbin", "exim4")
    # libspf2 lies in /usr/lib, not in the multiarch folder.
    libraries = os.path.join(root, "usr", "lib", "x86_64-linux-gnu") + ":" + os.path.join(root, "usr", "lib")
    os.makedirs(os.path.dirname(root), exist_ok=True)
    with open(root + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(binary):
            download = tempfile.mkdtemp(prefix="varnok-exim-download-")
            # apt's sandbox user may not write into a folder of root's.
            os.chmod(download, 0o777)
            try:
                fetched = subprocess.run(["apt-get", "download", *PACKAGES[flavour]], cwd=download, capture_output=True,
                                         text=True, timeout=300)
                if fetched.returncode != 0:
                    raise RuntimeError("apt-get download: " + fetched.stderr[-2000:])
                staging = root + ".new"
                shutil.rmtree(staging, ignore_errors=True)
                for package in sorted(os.listdir(download)):
                    subprocess.run(["dpkg-deb", "-x", os.path.join(download, package), staging], check=True)
                os.chmod(os.path.join(staging, "usr", "sbin", "exim4"), 0o755)  # no set-user-id bit
                shutil.rmtree(root, ignore_errors=True)
                os.rename(staging, root)
            finally:
                shutil.rmtree(download, ignore_errors=True)
    return binary, libraries


def can_run():
    """Whether this machine can run the private Exim: root, unshare, apt-get and dpkg-deb."""
    return os.geteuid() == 0 and all(shutil.which(tool) for tool in ("unshare", "apt-get", "dpkg-deb"))


_START = """mount --make-rprivate / && mount --bind "$1" /etc/passwd && mount --bind "$2" /etc/group \
&& shift 2 && exec "$@"
"""


class Exim:
    def __init__(self, directory, relay_port, cert, key, sasl_socket=None, mechanisms=("OAUTHBEARER", "XOAUTH2")):
        """sasl_socket: a Dovecot's authentication socket; the logins are then the mechanisms there."""
        self.sasl_socket, self.mechanisms = sasl_socket, mechanisms
        self.flavour = "exim-heavy" if sasl_socket else "exim"
        self.dir = os.path.abspath(directory)
        self.port = free_port()
        self.relay_port = relay_port
        self.cert, self.key = cert, key
        self.log_path = os.path.join(self.dir, "log", "mainlog")
        self._process = None

    def _config(self, binary):
        files = {name: os.path.join(self.dir, name) for name in ("passwd", "cert.pem", "key.pem")}
        return f"""# Written by the Varnok test harness.
exim_path = {binary}
keep_environment = LD_LIBRARY_PATH
exim_user = mail
exim_group = mail
never_users =
primary_hostname = exim.varnok.test
spool_directory = {self.dir}/spool
log_file_path = {self.dir}/log/%slog
pid_file_path = {self.dir}/exim.pid
daemon_smtp_ports = {self.port}
local_interfaces = 127.0.0.1
smtputf8_advertise_hosts =
auth_advertise_hosts = *
tls_advertise_hosts = *
tls_certificate = {files["cert.pem"]}
tls_privatekey = {files["key.pem"]}
acl_smtp_helo = acl_helo
acl_smtp_mail = acl_mail
acl_smtp_rcpt = acl_rcpt
log_selector = +smtp_connection +smtp_protocol_error +smtp_syntax_error +received_sender

begin acl
acl_helo:
  deny message = HELO needs a fully qualified name or an address literal
       condition = ${{if match{{$sender_helo_name}}{{\\N^(\\[[^]]+\\]|[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+)$\\N}}{{no}}{{yes}}}}
  accept
acl_mail:
  deny message = <$sender_address>: sender not owned by $authenticated_id
       authenticated = *
       condition = ${{if and{{{{!eq{{$sender_address}}{{}}}}{{!eqi{{$sender_address}}{{$authenticated_id}}}}}}}}
  accept
acl_rcpt:
  accept hosts = 127.0.0.1

begin routers
to_keeper:
  driver = manualroute
  route_list = * 127.0.0.1::{self.relay_port} byname
  self = send
  transport = remote_smtp

begin transports
remote_smtp:
  driver = smtp
  allow_localhost
  hosts_avoid_tls = *

begin authenticators
{self._authenticators(files["passwd"])}"""

    def _authenticators(self, passwd):
        if self.sasl_socket:
            return "".join(f"""{name.lower()}_server:
  driver = dovecot
  public_name = {name}
  server_socket = {self.sasl_socket}
  server_set_id = $auth1
""" for name in self.mechanisms)
        return f"""plain_server:
  driver = plaintext
  public_name = PLAIN
  server_prompts = :
  server_condition = ${{if eq{{$auth3}}{{${{lookup{{$auth2}}lsearch{{{passwd}}}{{$value}}fail}}}}}}
  server_set_id = $auth2
login_server:
  driver = plaintext
  public_name = LOGIN
  server_prompts = Username:: : Password::
  server_condition = ${{if eq{{$auth2}}{{${{lookup{{$auth1}}lsearch{{{passwd}}}{{$value}}fail}}}}}}
  server_set_id = $auth1
"""

    def start(self):
        binary, libraries = unpacked_exim(self.flavour)
        mail = pwd.getpwnam("mail")
        for sub in ("spool", "log"):
            os.makedirs(os.path.join(self.dir, sub), exist_ok=True)
            os.chown(os.path.join(self.dir, sub), mail.pw_uid, mail.pw_gid)
        os.chmod(self.dir, 0o755)
        with open(os.path.join(self.dir, "passwd"), "w") as f:
            f.writelines(f"{user}: {password}\n" for user, password in PASSWORDS.items())
        for source, name in ((self.cert, "cert.pem"), (self.key, "key.pem")):
            target = os.path.join(self.dir, name)
            shutil.copyfile(source, target)
            os.chown(target, mail.pw_uid, mail.pw_gid)
            os.chmod(target, 0o600)
        # Exim looks up the user it was built for before it reads any configuration.
        for name, line in (("passwd", f"Debian-exim:x:{mail.pw_uid}:{mail.pw_gid}::/nonexistent:/bin/false\n"),
                           ("group", f"Debian-exim:x:{mail.pw_gid}:\n")):
            with open(f"/etc/{name}") as system, open(os.path.join(self.dir, "etc-" + name), "w") as private:
                private.write(system.read() + line)
        conf = os.path.join(self.dir, "exim.conf")
        with open(conf, "w") as f:
            f.write(self._config(binary))
        env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD" and not k.startswith(("ASAN_", "UBSAN_"))}
        env["LD_LIBRARY_PATH"] = libraries
        self._process = subprocess.Popen(
            ["unshare", "-m", "sh", "-c", _START, "sh", os.path.join(self.dir, "etc-passwd"),
             os.path.join(self.dir, "etc-group"), binary, "-C", conf, "-bdf", "-q1h"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        try:
            wait_for_port(self.port)
        except RuntimeError as e:
            self.stop()
            raise RuntimeError(f"Exim did not start ({e}):\n{self.log_text()}")
        return self

    def stop(self):
        if self._process is None:
            return
        self._process.terminate()
        try:
            self._process.wait(10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait(5)
        self._process = None

    def log_text(self):
        return read_log(self.log_path)


class EximSubmission(KeptSubmission):
    """Exim and the keeping server behind it; mailboxes for forwards come from another server's Dovecot."""

    name = "exim"

    def __init__(self, pki, dovecot, oauth=()):
        """oauth: the token mechanisms, taken through the Dovecot's SASL socket (an AuthDovecot validating access
        tokens); none: passwords from a file."""
        self.dir = tempfile.mkdtemp(prefix="varnok-exim-")
        self.dovecot = dovecot
        self.keeper = SmtpServer(pki)
        self.server = Exim(self.dir, self.keeper.port, pki["cert"], pki["key"],
                           sasl_socket=dovecot.auth_socket if oauth else None, mechanisms=tuple(oauth))

    def start(self):
        self.keeper.start()
        self.server.start()
        return self

    def stop(self):
        self.server.stop()
        self.keeper.stop()
        if not os.environ.get("VARNOK_KEEP_EXIM"):
            shutil.rmtree(self.dir, ignore_errors=True)

    @property
    def port(self):
        return self.server.port

    def sender_refusal(self, sender, user):
        return f"550 <{sender}>: sender not owned by {user}"

    # Exim's reply to a login its authenticator refused.
    login_refusal = "535 Incorrect authentication data"

    def logged_login(self, mechanism, user, timeout=5.0):
        """Whether Exim logged a mail taken from a login by this mechanism (its authenticator) and user."""
        return _logged(self.server.log_text, rf" A={mechanism.lower()}_server:{re.escape(user)} ", timeout)

    def greeting_of(self, message):
        """The HELO name as the Received line tells it; Exim leaves it out where it is the client's address."""
        received = message["Received"]
        named = re.search(r"\(helo=([^)\s]+)\)", received)
        return named.group(1) if named else re.match(r"from (\S+)", received).group(1)

    def session_ends(self, offset, timeout=10.0):
        """How the next session after the log offset ended: "quit" or "lost"."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            log = self.server.log_text()[offset:]
            if "closed by QUIT" in log:
                return "quit"
            if re.search(r"SMTP connection from .* lost", log) or "unexpected disconnection" in log:
                return "lost"
            time.sleep(0.05)
        raise AssertionError("Exim logged no end of the session:\n" + self.server.log_text()[offset:])

    def log_offset(self):
        return len(self.server.log_text())


__all__ = ["ADDRESS_USER", "Exim", "EximSubmission", "can_run", "unpacked_exim"]


try:
    import pytest
except ImportError:  # standalone use
    pytest = None

if pytest:
    def _running(pki, dovecot, oauth=()):
        if not can_run():
            pytest.skip("a private Exim needs root, unshare, apt-get and dpkg-deb")
        try:
            unpacked_exim("exim-heavy" if oauth else "exim")
        except (RuntimeError, OSError, subprocess.SubprocessError) as e:
            pytest.skip(f"Exim could not be fetched: {e}")
        server = EximSubmission(pki, dovecot, oauth=oauth).start()
        try:
            yield server
        finally:
            server.stop()

    @pytest.fixture(scope="session")
    def exim_submission(pki, submission):
        """Exim beside the Postfix of `submission`, whose Dovecot holds the mailboxes for forwards."""
        yield from _running(pki, submission.dovecot)

    @pytest.fixture(scope="session")
    def exim_submission_oauth(pki, submission_oauth):
        """Exim taking only the test issuer's access tokens, by OAUTHBEARER and XOAUTH2, through the SASL
        socket of the Dovecot of `submission_oauth`."""
        yield from _running(pki, submission_oauth.dovecot, oauth=("OAUTHBEARER", "XOAUTH2"))

    @pytest.fixture(scope="session")
    def exim_submission_xoauth2(pki, submission_xoauth2):
        """The same with XOAUTH2 alone, through the Dovecot of `submission_xoauth2`."""
        yield from _running(pki, submission_xoauth2.dovecot, oauth=("XOAUTH2",))
