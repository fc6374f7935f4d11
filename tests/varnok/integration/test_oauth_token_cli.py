"""`varnok token`: the device authorization grant against the harness's issuer over TLS, the kept sign-in (a
file of the user's alone), refreshing, and the token it prints serving every command of the command-line host
against real servers: Dovecot (POP3, IMAP), Postfix and Exim submission. The token shows nowhere but on the
one line `varnok token` prints."""
import email
import json
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import time
import uuid

import pytest

from harness.dovecot import oauth_issuer  # noqa: F401 (fixture)
from harness.exim import exim_submission_oauth  # noqa: F401 (fixture)
from harness.mailbox_seed import INFO_TABLE, SEED_HEADER, remaining, seed
from harness.oauth_issuer import DEVICE_GRANT, IssuerServer
from harness.postfix import ADDRESS_USER, submission_oauth  # noqa: F401 (fixture)
from test_check_cli import CLI
from test_oauth_logins import FETCH_NEW, REFUSED, assert_no_token

RENEW = "Bitte neu anmelden: varnok token --sign-in --device-endpoint URL --token-endpoint URL --client-id ID " \
        "--scope SCOPE"


@pytest.fixture
def issuer(pki, oauth_issuer):
    with IssuerServer(oauth_issuer, pki["cert"], pki["key"]) as server:
        yield server


@pytest.fixture
def home(tmp_path):
    """The user's state folder and a trace file, as the environment of every call."""
    return {"XDG_STATE_HOME": str(tmp_path / "state"), "TOLV_TRACE": "1",
            "TOLV_TRACE_FILE": str(tmp_path / "trace.log")}


def run(env, *args, stdin=None):
    clean = {k: v for k, v in os.environ.items() if not k.startswith(("VARNOK_PASSWORD", "VARNOK_SMTP", "VARNOK_CLIENT"))}
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=120, env={**clean, **env},
                          input=stdin)


def sign_in_words(server):
    return ["token", "--sign-in", "--device-endpoint", server.device_url, "--token-endpoint", server.token_url,
            "--client-id", server.client_id, "--scope", "mail"]


def sign_in(server, env, user=ADDRESS_USER, decision="approve", words=None):
    """Runs the sign-in; the user approves (or denies) the code at the address shown, as a person would."""
    clean = {k: v for k, v in os.environ.items() if not k.startswith("VARNOK_CLIENT")}
    process = subprocess.Popen([CLI, *(words or sign_in_words(server))], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env={**clean, **env})
    try:
        if decision is not None:
            server.approve(server.wait_for_code(), user, decision)
        out, err = process.communicate(timeout=120)
    finally:
        process.kill()
        process.wait()
    return subprocess.CompletedProcess(process.args, process.returncode, out, err)


def token_file(env, account="default"):
    return os.path.join(env["XDG_STATE_HOME"], "varnok", account + ".token")


def printed_token(result):
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert len(lines) == 1 and result.stdout == lines[0] + "\n", result.stdout
    return lines[0]


def forwards_of(server, message_id):
    with server.keeper.lock:
        return [m for m in server.keeper.messages if m.message["Message-ID"] == message_id]


def forwarded_message(server, message_id, earlier, timeout=15.0):
    """The next forward of the message with this Message-ID, after `earlier` ones, behind the server."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = forwards_of(server, message_id)
        if len(found) > earlier:
            return found[earlier]
        time.sleep(0.05)
    raise AssertionError(f"no forward of {message_id} arrived")


def trace_of(env):
    path = env["TOLV_TRACE_FILE"]
    return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""


def test_a_device_sign_in_gives_a_token_that_every_command_logs_in_with(issuer, home, submission_oauth,
                                                                        exim_submission_oauth):
    signed = sign_in(issuer, home)
    token = printed_token(signed)
    # The person was told where to go and what to enter, on standard error.
    assert f"Zur Anmeldung öffnen Sie bitte {issuer.verification_url}\nund geben Sie dort den Code " in signed.stderr
    assert issuer.grant_kinds()[-1] == (DEVICE_GRANT, "ok")
    assert token == issuer.issued[-2]
    outputs = [signed.stderr]
    login = {"VARNOK_PASSWORD": token, **home}

    dovecot = submission_oauth.dovecot
    for protocol, port in (("pop3", dovecot.pop3), ("imap4", dovecot.imap)):
        checked = run(login, "check-get", "--server", "127.0.0.1", "--port", str(port), "--protocol", protocol,
                      "--ssl", "--auth", "oauth2", "--user", ADDRESS_USER)
        assert checked.returncode == 0, checked.stdout
        outputs.append(checked.stdout + checked.stderr)

    for server in (submission_oauth, exim_submission_oauth):
        common = ["--server", "127.0.0.1", "--port", str(server.port), "--ssl", "--user", ADDRESS_USER,
                  "--auth", "oauth2"]
        subject = f"Token aus varnok token an {server.name} {uuid.uuid4().hex[:8]}"
        sent = run(login, "send", *common, "--from", ADDRESS_USER, "--to", "ziel@example.test",
                   "--subject", subject, "--text", "Grüße")
        checked = run(login, "check-send", *common)
        assert (sent.returncode, checked.returncode) == (0, 0), sent.stderr + checked.stdout
        arrived = server.arrived(subject)
        assert (arrived.mail_from, arrived.message.get_payload(decode=True).decode().strip()) == \
            (ADDRESS_USER, "Grüße")
        assert server.logged_login("OAUTHBEARER", ADDRESS_USER)
        outputs += [sent.stdout + sent.stderr, checked.stdout + checked.stderr]

    # A collection with forwarding: the token logs in at the mailbox and at the sending server.
    for protocol, port in (("pop3", dovecot.pop3), ("imap4", dovecot.imap)):
        box = dovecot.mailboxes[ADDRESS_USER]
        seeded = seed(box, [INFO_TABLE[0]])
        message_id = email.message_from_bytes(seeded[0].raw)["Message-ID"]
        earlier = len(forwards_of(submission_oauth, message_id))
        collected = run({**login, "VARNOK_SMTP_PASSWORD": token}, "info-mails", "--server", "127.0.0.1",
                        "--port", str(port), "--protocol", protocol, "--ssl", "--auth", "oauth2",
                        "--user", ADDRESS_USER, "--forward-to", "weiter@example.test", "--smtp-server", "127.0.0.1",
                        "--smtp-port", str(submission_oauth.port), "--smtp-ssl", "--smtp-user", ADDRESS_USER,
                        "--smtp-auth", "oauth2")
        assert (collected.returncode, collected.stdout, collected.stderr) == (0, "ID:815\n", "")
        assert remaining(box) == []
        forwarded = forwarded_message(submission_oauth, message_id, earlier)
        assert forwarded.rcpt_tos == ["weiter@example.test"]
        assert (forwarded.message["Subject"], forwarded.message[SEED_HEADER]) == ("ID:815", "0")
        outputs.append(collected.stdout + collected.stderr)

    # A later call hands out the kept token: no second grant.
    again = run(home, "token")
    assert printed_token(again) == token
    assert [kind for kind, _ in issuer.grant_kinds()] == [DEVICE_GRANT]
    assert_no_token(ADDRESS_USER, token, *outputs, again.stderr, trace_of(home))


def test_a_token_near_its_end_is_refreshed_and_the_new_refresh_token_kept(issuer, home, submission_oauth):
    # Valid for less than a minute: the next call refreshes at once.
    issuer.access_lifetime = 45
    first = printed_token(sign_in(issuer, home))
    refreshed = printed_token(run(home, "token"))
    assert refreshed != first
    assert issuer.grant_kinds() == [(DEVICE_GRANT, "ok"), ("refresh_token", "ok")]
    # The issuer rotates refresh tokens and forgets the used one: a third call only works with the new one.
    third = printed_token(run(home, "token"))
    assert issuer.grant_kinds()[-1] == ("refresh_token", "ok")
    assert issuer.grants[-1]["refresh_token"] == issuer.issued[-3]
    # The refreshed token is the one a server takes.
    checked = run({"VARNOK_PASSWORD": third, **home}, "check-get", "--server", "127.0.0.1",
                  "--port", str(submission_oauth.dovecot.imap), "--protocol", "imap4", "--ssl", "--auth", "oauth2",
                  "--user", ADDRESS_USER)
    assert checked.returncode == 0, checked.stdout
    kept = open(token_file(home)).read()
    assert third in kept and issuer.issued[-1] in kept and first not in kept


def test_an_expired_token_is_refused_at_the_server_with_the_german_text(issuer, home, submission_oauth):
    issuer.access_lifetime = -60  # the issuer hands out a token already expired
    token = printed_token(sign_in(issuer, home))
    refused = run({"VARNOK_PASSWORD": token, **home}, "check-send", "--server", "127.0.0.1",
                  "--port", str(submission_oauth.port), "--ssl", "--user", ADDRESS_USER, "--auth", "oauth2")
    assert refused.returncode == 1
    assert f"{REFUSED}: Status invalid_token" in refused.stdout and FETCH_NEW in refused.stdout
    assert_no_token(ADDRESS_USER, token, refused.stdout, refused.stderr, trace_of(home))


def test_a_refused_refresh_asks_to_sign_in_again(issuer, home):
    issuer.access_lifetime = 30
    token = printed_token(sign_in(issuer, home))
    issuer.revoke_refresh_tokens()
    refused = run(home, "token")
    assert (refused.returncode, refused.stdout) == (1, "")
    assert refused.stderr == f"varnok token: Der OAuth-Server {issuer.token_url} hat das Auffrischen des " \
        f"Zugriffstokens abgelehnt (invalid_grant: Refresh token revoked). {RENEW}\n"
    assert token not in refused.stderr


UNUSABLE_ACCESS = "lieferte kein brauchbares Zugriffstoken (fehlend, leer, länger als 16 KiB oder mit Leer- oder " \
    "Steuerzeichen)"


@pytest.mark.parametrize("members, expected", [
    ({"token_type": "mac"}, "lieferte ein Token der Art mac, kein Bearer-Token"),
    ({"token_type": "N_A\r\nx"}, "lieferte ein Token der Art N_A??x, kein Bearer-Token"),
    ({"access_token": None}, UNUSABLE_ACCESS),
    ({"access_token": ""}, UNUSABLE_ACCESS),
    ({"access_token": 12345}, UNUSABLE_ACCESS),
    ({"access_token": "ab cd"}, UNUSABLE_ACCESS),
    ({"access_token": "ab\x7fcd"}, UNUSABLE_ACCESS),
    ({"access_token": "\u00e4bc"}, UNUSABLE_ACCESS),
    ({"access_token": "a" * (16 * 1024 + 1)}, UNUSABLE_ACCESS),
    ({"refresh_token": "ab\ncd"}, "lieferte ein unbrauchbares Auffrischungstoken"),
    # What may stand in a protocol line, and the type in any case, is taken.
    ({"token_type": "BEARER", "access_token": "~!" + "a" * (16 * 1024 - 2)}, None),
    ({"token_type": None, "refresh_token": None}, None),
])
def test_a_token_answer_that_cannot_serve_a_login_is_refused_and_nothing_kept(issuer, home, members, expected):
    issuer.token_answer = members
    result = sign_in(issuer, home)
    if expected is None:
        token = printed_token(result)
        assert token == members.get("access_token", issuer.issued[-2])
        return
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr.endswith(f"varnok token: Der OAuth-Server {issuer.token_url} {expected}\n"), result.stderr
    assert not os.path.exists(token_file(home))


@pytest.mark.parametrize("case, expected", [
    ("deny", "varnok token: Die Anmeldung wurde abgelehnt: der Zugriff wurde nicht erlaubt. Es wurde nichts "
             "gespeichert.\n"),
    ("expire", "varnok token: Der Anmeldecode ist abgelaufen, ohne dass die Anmeldung bestätigt wurde. Bitte "
               "erneut anmelden: varnok token --sign-in --device-endpoint URL --token-endpoint URL --client-id ID "
               "--scope SCOPE\n"),
])
def test_a_denied_or_expired_sign_in_keeps_nothing(issuer, home, case, expected):
    if case == "expire":
        issuer.expire_after = 2  # though expires_in says two minutes: the issuer's expired_token decides
    result = sign_in(issuer, home, decision="deny" if case == "deny" else None)
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr.endswith(expected), result.stderr
    assert not os.path.exists(token_file(home))
    assert issuer.grant_kinds()[-1] == (DEVICE_GRANT, "access_denied" if case == "deny" else "expired_token")


def test_slow_down_lengthens_the_interval_by_five_seconds(issuer, home):
    issuer.slow_down = 1
    printed_token(sign_in(issuer, home))
    grant_polls = [g for g in issuer.grants if g["grant"] == DEVICE_GRANT]
    assert [g["result"] for g in grant_polls] == ["slow_down", "ok"]
    # The poll after slow_down came at the interval (1 s) and 5 s more, not sooner.
    polls = issuer.poll_times
    assert polls[1] - polls[0] >= 6.0, polls


def test_the_sign_in_is_kept_in_a_file_of_the_users_alone(issuer, home):
    printed_token(sign_in(issuer, home))
    folder = os.path.dirname(token_file(home))
    assert stat.S_IMODE(os.stat(folder).st_mode) == 0o700
    assert stat.S_IMODE(os.stat(token_file(home)).st_mode) == 0o600
    # Nothing but the file itself lies in the folder: the new file was renamed into place.
    assert os.listdir(folder) == ["default.token"]


def _link(path, tmp):
    """Puts a link to a file of tmp in the place of the kept sign-in; returns the file."""
    target = os.path.join(tmp, "elsewhere")
    with open(target, "w") as f:
        f.write("{}")
    os.unlink(path)
    os.symlink(target, path)
    return target


@pytest.mark.parametrize("setup, expected", [
    ("link", "default.token ist ein symbolischer Verweis; Zugangsdaten werden nur aus einer gewöhnlichen Datei gelesen"),
    ("fifo", "default.token ist keine gewöhnliche Datei; Zugangsdaten werden nur aus einer solchen gelesen"),
    ("readable", "default.token ist für andere zugänglich (Modus 644); nur 0600 wird gelesen"),
    ("group-readable", "default.token ist für andere zugänglich (Modus 640); nur 0600 wird gelesen"),
    ("large", "default.token ist zu groß für gespeicherte Zugangsdaten"),
    ("folder-writable", "varnok ist für andere beschreibbar; dort werden keine Zugangsdaten abgelegt"),
    ("folder-group-writable", "varnok ist für andere beschreibbar; dort werden keine Zugangsdaten abgelegt"),
    ("parent-writable", "state ist für andere beschreibbar; dort werden keine Zugangsdaten abgelegt"),
    ("folder-sticky", "varnok ist für andere beschreibbar; dort werden keine Zugangsdaten abgelegt"),
    ("folder-foreign", "varnok gehört einem anderen Benutzer (uid 65534); dort werden keine Zugangsdaten abgelegt"),
    ("parent-foreign", "state gehört einem anderen Benutzer (uid 65534); dort werden keine Zugangsdaten abgelegt"),
])
def test_a_kept_sign_in_in_an_unsafe_place_is_refused(issuer, home, tmp_path, setup, expected):
    printed_token(sign_in(issuer, home))
    path = token_file(home)
    folder = os.path.dirname(path)
    target = None
    if setup == "link":
        target = _link(path, str(tmp_path))
    elif setup == "fifo":
        os.unlink(path)
        os.mkfifo(path, 0o600)
    elif setup == "readable":
        os.chmod(path, 0o644)
    elif setup == "group-readable":
        os.chmod(path, 0o640)
    elif setup == "large":
        with open(path, "a") as f:
            f.write(" " * 64 * 1024)  # still the same JSON object
    elif setup == "folder-writable":
        os.chmod(folder, 0o777)
    elif setup == "folder-group-writable":
        os.chmod(folder, 0o770)
    elif setup == "parent-writable":
        os.chmod(os.path.dirname(folder), 0o777)
    elif setup == "folder-sticky":
        os.chmod(folder, 0o1777)  # only a folder on the way may be a shared one like /tmp
    elif setup == "folder-foreign":
        os.chown(folder, 65534, 65534)
    elif setup == "parent-foreign":
        os.chown(os.path.dirname(folder), 65534, 65534)
    refused = run(home, "token")
    assert (refused.returncode, refused.stdout) == (2, "")
    assert refused.stderr.startswith("varnok token: ") and refused.stderr.rstrip("\n").endswith(expected), \
        refused.stderr
    assert issuer.grant_kinds() == [(DEVICE_GRANT, "ok")]
    if target:
        assert open(target).read() == "{}"


@pytest.mark.skipif(os.geteuid() != 0 or not shutil.which("setpriv"), reason="needs root and setpriv")
def test_a_folder_of_roots_is_not_a_users_own(tmp_path):
    # Root's folders may lie on the way, as /home does; the folder that holds the file must be the user's.
    state = tempfile.mkdtemp(prefix="varnok-token-state-")
    try:
        os.chmod(state, 0o755)
        os.chown(state, 65534, 65534)
        os.mkdir(os.path.join(state, "varnok"), 0o755)
        result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", CLI, "token"],
                                capture_output=True, text=True, timeout=60, env={"XDG_STATE_HOME": state, "PATH": "/usr/bin:/bin"})
        assert (result.returncode, result.stdout) == (2, "")
        assert result.stderr == f"varnok token: Der Ordner {state}/varnok gehört einem anderen Benutzer (uid 0); " \
            "dort werden keine Zugangsdaten abgelegt\n"
    finally:
        shutil.rmtree(state, ignore_errors=True)


def test_a_sign_in_does_not_write_through_a_link(issuer, home, tmp_path):
    printed_token(sign_in(issuer, home))
    target = _link(token_file(home), str(tmp_path))
    refused = sign_in(issuer, home)
    assert refused.returncode == 2
    assert "default.token ist keine gewöhnliche Datei (ein Verweis?); sie wird nicht ersetzt" in refused.stderr
    assert open(target).read() == "{}"


@pytest.mark.parametrize("words, expected", [
    (["--client-id", "x"], "--client-id nur mit --sign-in"),
    (["--sign-in", "--token-endpoint", "https://h/t", "--client-id", "x"], "--sign-in braucht --device-endpoint"),
    (["--sign-in", "--device-endpoint", "http://127.0.0.1/d", "--token-endpoint", "https://h/t", "--client-id", "x"],
     "--device-endpoint erwartet eine https://-Adresse, nicht http://127.0.0.1/d"),
    (["--sign-in", "--device-endpoint", "https://h/d", "--token-endpoint", "ftp://h/t", "--client-id", "x"],
     "--token-endpoint erwartet eine https://-Adresse, nicht ftp://h/t"),
    (["--sign-in", "--device-endpoint", "https://", "--token-endpoint", "https://h/t", "--client-id", "x"],
     "--device-endpoint erwartet eine https://-Adresse, nicht https://"),
    (["--account", "../andere"], 'nicht ../andere'),
    (["--account", ".versteckt"], 'nicht .versteckt'),
    (["--account", "arbeit/../../andere"], 'nicht arbeit/../../andere'),
    (["--account", "a" * 101], "nicht " + "a" * 101),
    (["--client-secret", "geheim"], "unbekannte Option --client-secret (gemeint: --client-secret-file?)"),
])
def test_usage_errors_contact_no_issuer(home, words, expected):
    result = run(home, "token", *words)
    assert (result.returncode, result.stdout) == (2, "")
    assert result.stderr.startswith("varnok token: ") and expected in result.stderr, result.stderr
    assert not os.path.exists(os.path.join(home["XDG_STATE_HOME"], "varnok", "default.token"))


def test_no_kept_sign_in_says_how_to_sign_in(home):
    result = run(home, "token", "--account", "arbeit")
    assert (result.returncode, result.stdout) == (1, "")
    assert "Für das Konto arbeit ist keine Anmeldung gespeichert" in result.stderr
    assert "varnok token --sign-in --account arbeit --device-endpoint URL" in result.stderr


@pytest.mark.parametrize("kept, expected", [
    ('{"token_endpoint": "https://h/t", "client_id": "x"', "ist kein gültiges JSON: unerwartetes Ende"),
    ('{"token_endpoint": "https://h/t", "client_id": "x"} {}', "ist kein gültiges JSON: weiterer Text nach dem Ende "
     "bei Byte 53"),
    # Which of the two addresses a refresh would go to is not guessed.
    ('{"token_endpoint": "https://h/t", "client_id": "x", "token_endpoint": "https://anderswo/t"}',
     "ist kein gültiges JSON: ein Mitglied steht zweimal im Objekt (bei Byte 53)"),
    ('["token_endpoint", "https://h/t"]', "ist kein JSON-Objekt"),
    ('{"token_endpoint": "https://h/t", "client_id": 5}', "fehlt client_id"),
])
def test_a_kept_sign_in_that_is_no_json_object_is_refused(home, kept, expected):
    folder = os.path.join(home["XDG_STATE_HOME"], "varnok")
    os.makedirs(folder, mode=0o700)
    with open(os.open(token_file(home), os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
        f.write(kept)
    result = run(home, "token")
    assert (result.returncode, result.stdout) == (2, "")
    assert result.stderr == f"varnok token: {token_file(home)} {expected}\n" or \
        result.stderr == f"varnok token: In {token_file(home)} {expected}\n", result.stderr


def test_the_issuer_is_asked_over_verified_tls(pki, oauth_issuer, home):
    with IssuerServer(oauth_issuer, pki["rogue_cert"], pki["rogue_key"]) as rogue:
        untrusted = run(home, *sign_in_words(rogue))
    assert (untrusted.returncode, untrusted.stdout) == (1, "")
    assert f"Der OAuth-Server {rogue.device_url} antwortet nicht auf die Geräteanmeldung: " in untrusted.stderr
    assert "Zertifikat" in untrusted.stderr, untrusted.stderr


def test_the_issuer_is_not_followed_to_another_address(issuer, home):
    # A redirect would carry the form (client id, secret, codes, refresh token) to wherever it points.
    issuer.redirect = True
    result = run({**home, "VARNOK_CLIENT_SECRET": "Kunden-Geheimnis"}, *sign_in_words(issuer))
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr == f"varnok token: Der OAuth-Server {issuer.device_url} antwortet auf die " \
        "Geräteanmeldung mit HTTP-Status 307 statt einer JSON-Antwort\n"
    assert issuer.elsewhere == []


def test_a_kept_sign_in_is_refreshed_over_tls_only(home):
    # The kept file names where to refresh; one changed to plain HTTP must not get the refresh token.
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.setblocking(False)
    endpoint = f"http://127.0.0.1:{listener.getsockname()[1]}/token"
    folder = os.path.join(home["XDG_STATE_HOME"], "varnok")
    os.makedirs(folder, mode=0o700)
    with open(os.open(token_file(home), os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
        json.dump({"token_endpoint": endpoint, "client_id": "varnok-test", "refresh_token": "Auffrischung-geheim",
                   "access_token": "alt", "expires_at": 1}, f)
    try:
        result = run(home, "token")
        with pytest.raises(BlockingIOError):
            listener.accept()
    finally:
        listener.close()
    assert (result.returncode, result.stdout) == (2, "")
    expected = f"varnok token: --token-endpoint erwartet eine https://-Adresse, nicht {endpoint}"
    assert result.stderr.startswith(expected), result.stderr


@pytest.mark.parametrize("answer, expected", [
    ("flood", "ist zu groß: mehr als 64 KiB für die Geräteanmeldung; die Verbindung wurde beendet\n"),
    (b"[" * 60000, "ist kein gültiges JSON: mehr als 32 Ebenen verschachtelt (HTTP-Status 200, die Geräteanmeldung)\n"),
    (b"<html><body>Anmeldung</body></html>", "ist kein gültiges JSON: "),
    # The issuer's words reach the terminal without its control characters, each on its own line.
    (b'{"device_code": "d", "user_code": "\\u001b[2J\\u001b[31mA\\u007fB", "expires_in": 1, "interval": 1, '
     b'"verification_uri": "https://x.test/a\\r\\nGeben Sie Ihr Passwort ein"}',
     "Zur Anmeldung öffnen Sie bitte https://x.test/a??Geben Sie Ihr Passwort ein\nund geben Sie dort den Code "
     "?[2J?[31mA?B ein.\n"),
    # An interval of a day is waited a minute at most: the code has expired by then.
    (b'{"device_code": "d", "user_code": "AB", "expires_in": 1, "interval": 86400, '
     b'"verification_uri": "https://x.test/a"}',
     "varnok token: Der Anmeldecode ist abgelaufen, ohne dass die Anmeldung bestätigt wurde."),
    # Brackets inside a string, after an escaped quote, are no nesting.
    (b'{"device_code": "d", "user_code": "\\"' + b"[" * 40 + b'", "expires_in": 1, "interval": 1, '
     b'"verification_uri": "https://x.test/a"}',
     'Zur Anmeldung öffnen Sie bitte https://x.test/a\nund geben Sie dort den Code "' + "[" * 40 + " ein.\n"),
])
def test_a_hostile_issuer_answer_is_bounded_and_shown_safely(issuer, home, answer, expected):
    if answer == "flood":
        issuer.flood = 8 * 1024 * 1024
    else:
        issuer.raw_answer = answer
    result = run(home, *sign_in_words(issuer))
    assert (result.returncode, result.stdout) == (1, "")
    assert f"Die Antwort des OAuth-Servers {issuer.device_url} {expected}" in result.stderr or \
        expected in result.stderr, result.stderr
    assert not {"\x1b", "\x7f", "\r"} & set(result.stderr)


def test_a_client_secret_comes_from_a_file_and_is_never_kept_or_shown(pki, oauth_issuer, home, tmp_path):
    # Characters that mean something in a form must reach the issuer as written.
    secret = "Kunden-Geheimnis &+=%;ä-" + uuid.uuid4().hex
    with IssuerServer(oauth_issuer, pki["cert"], pki["key"], client_secret=secret, access_lifetime=30) as server:
        without = run(home, *sign_in_words(server))
        assert (without.returncode, without.stdout) == (1, "")
        assert "lehnt die Geräteanmeldung ab: invalid_client" in without.stderr
        (tmp_path / "secret").write_text(secret + "\n")
        signed = sign_in(server, home, words=sign_in_words(server) + ["--client-secret-file", str(tmp_path / "secret")])
        printed_token(signed)
        # A refresh needs the secret again: it was not kept.
        refused = run(home, "token")
        assert (refused.returncode, refused.stdout) == (1, "")
        assert "hat das Auffrischen des Zugriffstokens abgelehnt (invalid_client)" in refused.stderr
        printed_token(run({**home, "VARNOK_CLIENT_SECRET": secret}, "token"))
    kept = open(token_file(home)).read()
    assert secret not in kept
    assert secret not in signed.stdout + signed.stderr + without.stderr + refused.stderr
