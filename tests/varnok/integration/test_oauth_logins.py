"""Logins with an OAuth 2.0 access token (AuthType OAUTH2) for POP3 and IMAP, through the exports: a Dovecot
that validates the test issuer's JWTs itself (OAUTHBEARER and XOAUTH2, or XOAUTH2 alone), and a hostile server
that refuses a token as the large providers do, with the error as base64 JSON. The token never shows, in any
encoding, in a text or the trace."""
import base64
import re
import time

import pytest

from harness.dovecot import dovecot, dovecot_oauth, dovecot_xoauth2, oauth_issuer  # noqa: F401 (fixtures)
from harness.host import MailServerParamsGet, MailServerParamsSend, failed_check_sections, make_record
from harness.hostile_server import HostileServer
from harness.mailbox_seed import INFO_TABLE, remaining, seed
from harness.smtp_server import smtp_server  # noqa: F401 (fixture)

POP3, IMAP4 = 0, 1
OAUTH2 = 3
PROTOCOLS = [pytest.param(POP3, id="POP3"), pytest.param(IMAP4, id="IMAP")]
REFUSED = "hat das Zugriffstoken abgelehnt (abgelaufen, falscher Geltungsbereich oder falscher Benutzer)"
FETCH_NEW = "Der Host muss ein neues Zugriffstoken holen und es erneut versuchen."


def record(port, protocol, user, token, ssl=True):
    return make_record(MailServerParamsGet, Server="127.0.0.1", User=user, Password=token, Port=port,
                       Protocol=protocol, UseSSL=ssl, AuthType=OAUTH2)


def port_of(server, protocol):
    return server.pop3 if protocol == POP3 else server.imap


def token_forms(user, token):
    """Every form a login may carry the token in: plain, the Bearer header, the SASL responses in base64."""
    clear = [f"n,a={user},\x01auth=Bearer {token}\x01\x01", f"user={user}\x01auth=Bearer {token}\x01\x01", token]
    encoded = [base64.b64encode(c.encode()).decode() for c in clear]
    return [token, f"Bearer {token}"] + encoded + [e.rstrip("=") for e in encoded]


def assert_no_token(user, token, *texts):
    for text in texts:
        for form in token_forms(user, token):
            assert form not in text, (form, text)


def logged(server, pattern, timeout=5.0):
    deadline = time.monotonic() + timeout
    while True:
        lines = [line for line in server.log_text().splitlines() if re.search(pattern, line)]
        if lines or time.monotonic() > deadline:
            return lines
        time.sleep(0.1)


# --- Dovecot validates the token ------------------------------------------------------------------------------

@pytest.mark.parametrize("server_name, mechanism", [("dovecot_oauth", "OAUTHBEARER"), ("dovecot_xoauth2", "XOAUTH2")])
@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_a_valid_token_logs_in_with_the_best_mechanism_offered(varnok, request, oauth_issuer, trace, server_name,
                                                               mechanism, protocol):
    server = request.getfixturevalue(server_name)
    box = server.add_user()
    token = oauth_issuer.token(box.name)
    assert varnok.check_get(record(port_of(server, protocol), protocol, box.name, token)) == (1, "")
    assert logged(server, rf"Login: user=<{box.name}>, method={mechanism},"), server.log_text()
    assert_no_token(box.name, token, trace.text())


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_a_collection_with_forwarding_logs_in_with_the_token(varnok, dovecot_oauth, oauth_issuer, smtp_server,
                                                             protocol):
    box = dovecot_oauth.add_user()
    seeded = seed(box, [INFO_TABLE[0], INFO_TABLE[5]])
    smtp = smtp_server()
    send = make_record(MailServerParamsSend, Server="127.0.0.1", Port=smtp.port, UseSSL=False,
                       UseAuthentication=False)
    get = record(port_of(dovecot_oauth, protocol), protocol, box.name, oauth_issuer.token(box.name))
    count, subjects, err = varnok.info_mail_subjects(get, send, 0, True, "ziel@example.test")
    assert (count, subjects, err) == (1, ["ID:815"], "")
    assert [m.data for m in smtp.messages] == [seeded[0].raw]
    assert smtp.messages[0].message["Subject"] == "ID:815"
    assert remaining(box) == []


# A refused token: the server's reason in its own log, the German text with the decoded error, the answer to the
# challenge and the goodbye (Dovecot logs a logout, not a dropped connection), and no token anywhere.
@pytest.mark.parametrize("case, server_reason", [
    ("expired", "Token has expired"),
    ("other-user", "did not match"),
    ("wrong-scope", "missing from token scope"),
])
@pytest.mark.parametrize("server_name, details", [
    ("dovecot_oauth", ": Status invalid_token. Antwort des Servers: "),
    ("dovecot_xoauth2", ": Status 401, Geltungsbereich mail. Antwort des Servers: "),
])
@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_a_refused_token_explains_itself_and_says_goodbye(varnok, request, oauth_issuer, trace, server_name,
                                                          details, case, server_reason, protocol):
    server = request.getfixturevalue(server_name)
    box = server.add_user()
    token = {"expired": oauth_issuer.token(box.name, lifetime=-60),
             "other-user": oauth_issuer.token("jemand-anderes"),
             "wrong-scope": oauth_issuer.token(box.name, scope="calendar")}[case]
    ok, text = varnok.check_get(record(port_of(server, protocol), protocol, box.name, token))
    reason, summary, conversation = failed_check_sections(text)
    name, final = ("POP3", "-ERR [AUTH] Authentication failed") if protocol == POP3 \
        else ("IMAP", "NO [AUTHENTICATIONFAILED] Authentication failed")
    assert ok == 0
    assert reason.split("\r\n")[1] == f"Der {name}-Server 127.0.0.1 {REFUSED}{details}{final}. {FETCH_NEW}", reason
    assert "Verschlüsselungstyp: OAUTH2" in summary
    assert logged(server, server_reason), server.log_text()
    assert logged(server, rf"Aborted login by logging out \(auth failed, 1 attempts.*user=<{box.name}>"), \
        server.log_text()
    assert_no_token(box.name, token, text, trace.text())


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_a_server_offering_no_token_mechanism_gets_no_token(varnok, dovecot, oauth_issuer, trace, protocol):
    box = dovecot.add_user()
    token = oauth_issuer.token(box.name)
    ok, text = varnok.check_get(record(port_of(dovecot, protocol), protocol, box.name, token))
    reason, _, conversation = failed_check_sections(text)
    name = "POP3" if protocol == POP3 else "IMAP"
    assert ok == 0
    assert (f"Der {name}-Server 127.0.0.1 bietet keine Anmeldung mit einem Zugriffstoken an "
                             "(weder OAUTHBEARER noch XOAUTH2). Das Zugriffstoken wurde nicht gesendet.\r\n") in reason, reason
    assert not re.search(r"(^|\s)(AUTH|AUTHENTICATE) ", conversation, re.M), conversation
    assert_no_token(box.name, token, text, trace.text())


# --- a hostile server: the refusal JSON as the large providers send it ------------------------------------------

HOSTILE = {
    # protocol: (options offering XOAUTH2 alone, without SASL-IR, and those offering OAUTHBEARER too)
    "pop3": ({"pop3_sasl": b"XOAUTH2"}, {"pop3_sasl": b"XOAUTH2 OAUTHBEARER"}),
    "imap": ({"imap_capabilities": b"IMAP4rev1 AUTH=XOAUTH2"},
             {"imap_capabilities": b"IMAP4rev1 AUTH=OAUTHBEARER SASL-IR"}),
}


@pytest.mark.parametrize("bearer", [False, True], ids=["XOAUTH2", "OAUTHBEARER"])
@pytest.mark.parametrize("protocol", ["pop3", "imap"])
def test_hostile_refusal_json_is_decoded_and_the_challenge_answered(varnok, trace, protocol, bearer):
    user, token = "kim@example.test", "eyJ0eXAiOiJKV1QifQ.eyJzdWIiOiJraW0ifQ.c2lnbmF0dXJl"
    with HostileServer(protocol, "refused-token", **HOSTILE[protocol][bearer]) as server:
        ok, text = varnok.check_get(record(server.port, POP3 if protocol == "pop3" else IMAP4, user, token,
                                           ssl=False))
    reason, _, conversation = failed_check_sections(text)
    name = "POP3" if protocol == "pop3" else "IMAP"
    assert ok == 0
    assert f"Der {name}-Server 127.0.0.1 {REFUSED}: Status 400, Geltungsbereich " \
           "https://outlook.office.com/IMAP.AccessAsUser.All. Antwort des Servers: " in reason, reason
    mechanism = "OAUTHBEARER" if bearer else "XOAUTH2"
    # The initial response only where SASL-IR allows it (never in POP3's short lines); the server got the
    # mechanism's own response and its own answer to the error.
    login = [c.split() for c in server.commands if "AUTH" in c]
    initial = protocol == "imap" and bearer
    assert len(login) == 1 and login[0][-2 if initial else -1] == mechanism, server.commands
    expected = (f"n,a={user},\x01auth=Bearer {token}\x01\x01" if bearer
                else f"user={user}\x01auth=Bearer {token}\x01\x01")
    assert [base64.b64decode(c).decode() for c in server.credentials] == [expected]
    assert server.sasl_answers == (["AQ=="] if bearer else [""])
    assert server.commands[-1].split()[-1] in ("QUIT", "LOGOUT"), server.commands
    assert_no_token(user, token, text, trace.text())


# --- the command-line host: --auth oauth2, the token from the password file or the variable ----------------

@pytest.mark.parametrize("source", ["file", "variable"])
def test_the_command_line_host_checks_with_a_token(dovecot_oauth, oauth_issuer, tmp_path, source):
    from test_check_cli import run
    box = dovecot_oauth.add_user()
    good, expired = oauth_issuer.token(box.name), oauth_issuer.token(box.name, lifetime=-60)
    common = ["check-get", "--server", "127.0.0.1", "--port", str(dovecot_oauth.imap), "--protocol", "imap4",
              "--ssl", "--auth", "oauth2", "--user", box.name]

    def check(token):
        if source == "variable":
            return run(*common, env={"VARNOK_PASSWORD": token})
        (tmp_path / "token").write_text(token + "\n")
        return run(*common, "--password-file", str(tmp_path / "token"))

    result = check(good)
    assert result.returncode == 0, result.stdout + result.stderr
    result = check(expired)
    assert result.returncode == 1
    assert f"Der IMAP-Server 127.0.0.1 {REFUSED}" in result.stdout, result.stdout
    assert "Verschlüsselungstyp: OAUTH2" in result.stdout
    assert_no_token(box.name, expired, result.stdout + result.stderr)


@pytest.mark.parametrize("scope, shown", [
    # Raw line breaks and control bytes from the server never start a line of the text.
    (b"x\r\nAktuelle Parameter:\x07\r\ny", "xAktuelle Parameter:y"),
    # A value is a few words, not a page.
    (b"s" * 5000, "s" * 200),
])
def test_hostile_refusal_json_is_bounded_and_stays_on_its_line(varnok, scope, shown):
    refusal = b'{"status":"400","scope":"' + scope + b'"}'
    with HostileServer("imap", "refused-token", imap_capabilities=b"IMAP4rev1 AUTH=XOAUTH2", refusal=refusal) as s:
        ok, text = varnok.check_get(record(s.port, IMAP4, "kim", "eyJ.x.y", ssl=False))
    reason, _, _ = failed_check_sections(text)
    assert ok == 0
    assert f": Status 400, Geltungsbereich {shown}. Antwort des Servers: NO" in reason.split("\r\n")[1], reason
