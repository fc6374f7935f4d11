"""A private Postfix submission server on a free loopback port, run as root from its own configuration
directory (`postfix -c DIR`, with its own queue and data directories and log file), never the system's
instance. It logs in through the SASL socket of a private Dovecot, ties senders to logins
(`smtpd_sender_login_maps` with `reject_sender_login_mismatch`), wants a fully qualified HELO name, takes no
SMTPUTF8, and relays everything it accepts to a keeping aiosmtpd, where a test reads what arrived.

    def test_x(submission):
        ok, err = varnok.send_mail(submission.record(ADDRESS_USER), content_record(Subject="s"))
        submission.arrived("s").message["From"]
        submission.session_summary(offset)  # Postfix's own log: "disconnect from ... quit=1 commands=3"

Postfix is installed by the bootstrap script without a configuration of its own; nothing here reads or
writes /etc/postfix or its queue.
"""
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time

from . import reaper
from .dovecot import Dovecot, _server_environment
from .logs import read_log
from .ports import free_port, wait_for_port
from .smtp_server import SmtpServer

POSTFIX = shutil.which("postfix") or "/usr/sbin/postfix"

# Logins: one whose name is an address, which owns that address, and one whose name is not.
ADDRESS_USER, ADDRESS_PASSWORD = "anna@example.test", "Anna-Geheim 1"
NAME_USER, NAME_PASSWORD = "bert", "Bert-Geheim 2"
# An address no login owns: a logged-in client may not use it as its sender.
FOREIGN_SENDER = "chef@example.test"

_MASTER_CF = """# Written by the Varnok test harness: nothing chrooted, nothing but what a relay needs.
127.0.0.1:{port} inet n - n - - smtpd
pickup    unix  n - n 60 1 pickup
cleanup   unix  n - n -  0 cleanup
qmgr      unix  n - n 300 1 qmgr
tlsmgr    unix  - - n 1000? 1 tlsmgr
rewrite   unix  - - n -  - trivial-rewrite
bounce    unix  - - n -  0 bounce
defer     unix  - - n -  0 bounce
trace     unix  - - n -  0 bounce
verify    unix  - - n -  1 verify
flush     unix  n - n 1000? 0 flush
proxymap  unix  - - n -  - proxymap
smtp      unix  - - n -  - smtp
relay     unix  - - n -  - smtp
showq     unix  n - n -  - showq
error     unix  - - n -  - error
retry     unix  - - n -  - error
discard   unix  - - n -  - discard
anvil     unix  - - n -  1 anvil
scache    unix  - - n -  1 scache
postlog   unix-dgram n - n - 1 postlogd
"""


class AuthDovecot(Dovecot):
    """The harness's Dovecot with an authentication socket that Postfix's smtpd asks."""

    @property
    def auth_socket(self):
        return os.path.join(self.dir, "auth-postfix")

    def _config(self):
        return super()._config() + f"""service auth {{
  unix_listener {self.auth_socket} {{
    mode = 0666
  }}
}}
"""


class Postfix:
    """settings: further main.cf lines, which override the defaults below (name -> value)."""

    ADDRESS_USER, NAME_USER, FOREIGN_SENDER = ADDRESS_USER, NAME_USER, FOREIGN_SENDER

    def __init__(self, directory, auth_socket, relay_port, cert, key, settings=None):
        self.dir = os.path.abspath(directory)
        # Postfix wants its configuration owned by root and its queue and data owned by itself: side by side.
        self.conf = os.path.join(self.dir, "conf")
        self.port = free_port()
        self.log_path = os.path.join(self.dir, "postfix.log")
        self.main = {
            "compatibility_level": "3.6",
            "queue_directory": os.path.join(self.dir, "queue"),
            "data_directory": os.path.join(self.dir, "data"),
            "maillog_file": self.log_path,
            "maillog_file_prefixes": self.dir,
            "mail_owner": "postfix",
            "setgid_group": "postdrop",
            "inet_interfaces": "127.0.0.1",
            "inet_protocols": "ipv4",
            "myhostname": "postfix.varnok.test",
            "mydomain": "varnok.test",
            "myorigin": "varnok.test",
            "mydestination": "",
            "mynetworks": "127.0.0.0/8",
            "alias_maps": "",
            "alias_database": "",
            "local_transport": "error:keine lokale Zustellung",
            "relayhost": f"[127.0.0.1]:{relay_port}",
            "smtp_tls_security_level": "none",
            "smtpd_tls_security_level": "may",
            "smtpd_tls_cert_file": cert,
            "smtpd_tls_key_file": key,
            "smtpd_tls_auth_only": "no",
            "smtpd_sasl_auth_enable": "yes",
            "smtpd_sasl_type": "dovecot",
            "smtpd_sasl_path": auth_socket,
            "smtpd_helo_required": "yes",
            "smtpd_helo_restrictions": "reject_invalid_helo_hostname, reject_non_fqdn_helo_hostname",
            "smtpd_sender_login_maps": f"inline:{{ {ADDRESS_USER}={ADDRESS_USER} }}",
            "smtpd_sender_restrictions": "reject_sender_login_mismatch",
            "smtpd_relay_restrictions": "permit_sasl_authenticated, permit_mynetworks, reject_unauth_destination",
            "smtputf8_enable": "no",
            "smtpd_error_sleep_time": "0",
            "smtpd_soft_error_limit": "100",
            "smtpd_hard_error_limit": "100",
            "biff": "no",
        }
        self.main.update(settings or {})

    def _write(self):
        os.makedirs(self.conf, exist_ok=True)
        os.makedirs(self.main["queue_directory"], mode=0o755, exist_ok=True)
        os.makedirs(self.main["data_directory"], mode=0o700, exist_ok=True)
        postfix_user = pwd.getpwnam("postfix")
        os.chown(self.main["data_directory"], postfix_user.pw_uid, postfix_user.pw_gid)
        with open(os.path.join(self.conf, "main.cf"), "w") as f:
            f.write("# Written by the Varnok test harness.\n")
            f.writelines(f"{name} = {value}\n" for name, value in self.main.items())
        with open(os.path.join(self.conf, "master.cf"), "w") as f:
            f.write(_MASTER_CF.format(port=self.port))

    def _postfix(self, command):
        return subprocess.run([POSTFIX, "-c", self.conf, command], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=_server_environment(),
                              text=True, timeout=60)

    def start(self):
        os.makedirs(self.dir, exist_ok=True)
        os.chmod(self.dir, 0o755)
        self._write()
        started = self._postfix("start")
        if started.returncode != 0:
            raise RuntimeError(f"Postfix did not start:\n{started.stdout}\n{self.log_text()}")
        try:
            wait_for_port(self.port)
        except Exception as e:
            raise RuntimeError(f"Postfix did not listen ({e}):\n{self.log_text()}")
        return self

    def stop(self):
        self._postfix("stop")
        reaper.wait_gone(self.master_pid())

    def master_pid(self):
        try:
            with open(os.path.join(self.main["queue_directory"], "pid", "master.pid")) as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            return None

    def log_text(self):
        return read_log(self.log_path)

    # --- what the tests read ---------------------------------------------------------------------------------
    def log_since(self, offset):
        return self.log_text()[offset:]

    def watch_parent(self):
        """Stops this Postfix once the calling process is gone, however it ended."""
        self._reaper = reaper.watch_parent(os.path.join(self.main["queue_directory"], "pid", "master.pid"),
                                           [POSTFIX, "-c", self.conf, "stop"], env=_server_environment())
        return self


PASSWORDS = {ADDRESS_USER: ADDRESS_PASSWORD, NAME_USER: NAME_PASSWORD}


def _logged(log_text, pattern, timeout):
    deadline = time.monotonic() + timeout
    while True:
        if re.search(pattern, log_text()):
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)


class KeptSubmission:
    """A submission server with a keeping aiosmtpd behind it (self.keeper) on self.port."""

    def record(self, user=None, password=None, ssl=False):
        """A send record for the server: a login where a user is named (its own password unless given)."""
        from .host import MailServerParamsSend, make_record
        fields = dict(Server="127.0.0.1", Port=self.port, UseSSL=ssl, UseAuthentication=user is not None)
        if user is not None:
            fields.update(User=user, Password=password or PASSWORDS[user])
        return make_record(MailServerParamsSend, **fields)

    def arrived(self, subject, timeout=15.0):
        """The message with this subject as the keeping server received it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.keeper.lock:
                for received in self.keeper.messages:
                    if received.message["Subject"] == subject:
                        return received
            time.sleep(0.05)
        raise AssertionError(f"no message {subject!r} arrived through {self.name}")


class Submission(KeptSubmission):
    """Postfix, its Dovecot for the logins and mailboxes, and the keeping server behind it."""

    name = "postfix"

    def __init__(self, pki, settings=None, oauth=None, oauth_mechanisms="oauthbearer xoauth2"):
        """oauth: an oauth_issuer.Issuer whose access tokens are the only logins taken."""
        self.dir = tempfile.mkdtemp(prefix="varnok-postfix-")
        os.chmod(self.dir, 0o755)
        self.dovecot = AuthDovecot(os.path.join(self.dir, "dovecot"), pki["cert"], pki["key"], oauth=oauth,
                                   oauth_mechanisms=oauth_mechanisms)
        os.makedirs(self.dovecot.dir)
        for user, password in PASSWORDS.items():
            self.dovecot.add_user(user, password)
        self.keeper = SmtpServer(pki)
        self.postfix = Postfix(os.path.join(self.dir, "postfix"), self.dovecot.auth_socket, self.keeper.port,
                               pki["cert"], pki["key"], settings)

    def start(self):
        self.dovecot.start(pooled_users=8)
        self.dovecot.watch_parent()
        self.keeper.start()
        self.postfix.start().watch_parent()
        return self

    def stop(self):
        for stop in (self.postfix.stop, self.keeper.stop, self.dovecot.stop):
            try:
                stop()
            except Exception as e:  # the others must stop all the same
                print(f"postfix harness {self.dir}: {e}", file=sys.__stderr__)
        reaper.stop_watching(getattr(self.postfix, "_reaper", None))
        if not os.environ.get("VARNOK_KEEP_POSTFIX"):
            shutil.rmtree(self.dir, ignore_errors=True)

    @property
    def port(self):
        return self.postfix.port

    def sender_refusal(self, sender, user):
        return f"553 5.7.1 <{sender}>: Sender address rejected: not owned by user {user}"

    # Postfix's reply to a login Dovecot refused.
    login_refusal = "535 5.7.8 Error: authentication failed"

    def logged_login(self, mechanism, user, timeout=5.0):
        """Whether Postfix logged a mail taken from a login by this mechanism and user."""
        return _logged(self.postfix.log_text, rf"sasl_method={mechanism}, sasl_username={re.escape(user)}", timeout)

    def greeting_of(self, message):
        """The HELO name as the Received line tells it: "from NAME (host [address])"."""
        return re.match(r"from (\S+) \(", message["Received"]).group(1)

    def log_offset(self):
        return len(self.postfix.log_text())

    def session_summary(self, offset, timeout=10.0):
        """Postfix's summary of the next session that ended after the log offset ("... quit=1 commands=3")."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.postfix.log_since(offset).splitlines():
                if "smtpd" in line and " disconnect from " in line:
                    return line
            time.sleep(0.05)
        raise AssertionError("Postfix logged no end of the session:\n" + self.postfix.log_since(offset))

    def session_ends(self, offset):
        """How the next session after the log offset ended: "quit" or "lost"."""
        line = self.session_summary(offset)
        lost = "lost connection" in self.postfix.log_since(offset)
        return "quit" if "quit=1" in line and not lost else "lost"


try:
    import pytest
except ImportError:  # standalone use
    pytest = None

if pytest:
    def _running(pki, settings=None, **oauth):
        submission = Submission(pki, settings, **oauth).start()
        try:
            yield submission
        finally:
            submission.stop()

    @pytest.fixture(scope="session")
    def submission(pki):
        """Postfix as a provider's submission server: sender tied to login, checked late (at RCPT TO)."""
        yield from _running(pki)

    @pytest.fixture(scope="session")
    def submission_oauth(pki, oauth_issuer):
        """The same, taking only the test issuer's access tokens, by OAUTHBEARER and XOAUTH2."""
        yield from _running(pki, oauth=oauth_issuer)

    @pytest.fixture(scope="session")
    def submission_xoauth2(pki, oauth_issuer):
        """The same with XOAUTH2 alone."""
        yield from _running(pki, oauth=oauth_issuer, oauth_mechanisms="xoauth2")

    @pytest.fixture(scope="session")
    def submission_early(pki):
        """The same, but refusing at the command itself (smtpd_delay_reject = no): a sender at MAIL FROM."""
        yield from _running(pki, {"smtpd_delay_reject": "no"})
