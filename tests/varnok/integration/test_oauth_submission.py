"""Sending with an OAuth 2.0 access token through the exports named ...Ex (AuthType OAUTH2): Postfix and Exim
take OAUTHBEARER or XOAUTH2 through a Dovecot that validates the test issuer's JWTs. What arrived behind the
server, and what it logged, is the evidence; the old exports still log in with a password."""
import re
import time
import uuid

import pytest

from harness.dovecot import oauth_issuer  # noqa: F401 (fixture)
from harness.exim import exim_submission_oauth, exim_submission_xoauth2  # noqa: F401 (fixtures)
from harness.host import MailServerParamsSendEx, failed_check_sections, make_record
from harness.postfix import ADDRESS_USER, submission, submission_oauth, submission_xoauth2  # noqa: F401
from harness.smtp_server import content_record
from test_oauth_logins import FETCH_NEW, REFUSED, assert_no_token

OAUTH2 = 3


def record(server, token, auth=OAUTH2, user=ADDRESS_USER):
    return make_record(MailServerParamsSendEx, Server="127.0.0.1", Port=server.port, UseSSL=True,
                       UseAuthentication=True, User=user, Password=token, AuthType=auth)


# The makers and their token mechanisms: Postfix and Exim, each with both and with XOAUTH2 alone.
MAKERS = [("submission_oauth", "OAUTHBEARER"), ("submission_xoauth2", "XOAUTH2"),
          ("exim_submission_oauth", "OAUTHBEARER"), ("exim_submission_xoauth2", "XOAUTH2")]
# What the mechanism's error challenge says once decoded.
STATUS = {"OAUTHBEARER": "invalid_token", "XOAUTH2": "401, Geltungsbereich mail"}


@pytest.mark.parametrize("server_name, mechanism", MAKERS)
def test_a_send_and_a_check_log_in_with_the_token(varnok, request, oauth_issuer, trace, server_name, mechanism):
    server = request.getfixturevalue(server_name)
    token = oauth_issuer.token(ADDRESS_USER)
    subject = f"Mit Zugriffstoken {uuid.uuid4().hex[:8]}"
    ok, err = varnok.send_mail(record(server, token), content_record(From=ADDRESS_USER, Subject=subject))
    assert (ok, err) == (1, "")
    arrived = server.arrived(subject)
    assert arrived.mail_from == ADDRESS_USER
    assert arrived.message["Subject"] == subject
    assert varnok.check_send(record(server, token)) == (1, "")
    # The server names the mechanism and the user it took the mail from.
    assert server.logged_login(mechanism, ADDRESS_USER)
    assert_no_token(ADDRESS_USER, token, trace.text())


@pytest.mark.parametrize("case", ["expired", "other-user"])
@pytest.mark.parametrize("server_name, mechanism", MAKERS)
def test_a_refused_token_explains_itself_and_says_goodbye(varnok, request, oauth_issuer, trace, server_name,
                                                          mechanism, case):
    server = request.getfixturevalue(server_name)
    status = STATUS[mechanism]
    offset = server.log_offset()
    token = oauth_issuer.token(ADDRESS_USER, lifetime=-60) if case == "expired" else oauth_issuer.token("bert")
    ok, text = varnok.check_send(record(server, token))
    reason, summary, _ = failed_check_sections(text)
    assert ok == 0
    assert f"Der SMTP-Server 127.0.0.1:{server.port} {REFUSED}: Status {status}. Antwort des Servers: " \
           f"{server.login_refusal}" in reason, reason
    assert FETCH_NEW in reason
    # The challenge was answered as the mechanism asks, and the session ended with QUIT.
    assert server.session_ends(offset) == "quit"
    assert_no_token(ADDRESS_USER, token, text, trace.text())


def test_a_server_offering_no_token_mechanism_gets_no_token(varnok, submission, oauth_issuer, trace):
    token = oauth_issuer.token(ADDRESS_USER)
    ok, text = varnok.check_send(record(submission, token))
    reason, _, conversation = failed_check_sections(text)
    assert ok == 0
    assert f"Der SMTP-Server 127.0.0.1:{submission.port} bietet keine Anmeldung mit einem Zugriffstoken an" \
        in reason, reason
    assert not re.search(r"^AUTH ", conversation, re.M), conversation
    assert_no_token(ADDRESS_USER, token, text, trace.text())


def test_ex_with_auth_type_zero_logs_in_with_the_password_as_the_old_export(varnok, submission):
    from harness.postfix import ADDRESS_PASSWORD
    subject = f"Ohne Token {uuid.uuid4().hex[:8]}"
    ok, err = varnok.send_mail(record(submission, ADDRESS_PASSWORD, auth=0),
                               content_record(From=ADDRESS_USER, Subject=subject))
    assert (ok, err) == (1, "")
    assert submission.arrived(subject).mail_from == ADDRESS_USER


# --- the command-line host: --auth oauth2 on send and check-send, the token as the password ------------------

@pytest.mark.parametrize("server_name, mechanism", MAKERS)
def test_the_command_line_host_sends_and_checks_with_a_token(request, oauth_issuer, tmp_path, server_name,
                                                             mechanism):
    from test_check_cli import run
    server = request.getfixturevalue(server_name)
    good, expired = oauth_issuer.token(ADDRESS_USER), oauth_issuer.token(ADDRESS_USER, lifetime=-60)
    (tmp_path / "token").write_text(good + "\n")
    login = ["--server", "127.0.0.1", "--port", str(server.port), "--ssl", "--user", ADDRESS_USER, "--auth", "oauth2"]
    subject = f"Kommandozeile mit Token {uuid.uuid4().hex[:8]}"
    sent = run("send", *login, "--password-file", str(tmp_path / "token"), "--from", ADDRESS_USER,
               "--to", "ziel@example.test", "--subject", subject, "--text", "Hallo")
    assert (sent.returncode, sent.stdout) == (0, "gesendet\n"), sent.stderr
    assert server.arrived(subject).message.get_payload().strip() == "Hallo"
    assert server.logged_login(mechanism, ADDRESS_USER)
    assert run("check-send", *login, env={"VARNOK_PASSWORD": good}).returncode == 0
    refused = run("check-send", *login, env={"VARNOK_PASSWORD": expired})
    assert refused.returncode == 1
    assert f"Der SMTP-Server 127.0.0.1:{server.port} {REFUSED}: Status {STATUS[mechanism]}" in refused.stdout
    assert FETCH_NEW in refused.stdout
    for result in (sent, refused):
        assert_no_token(ADDRESS_USER, good, result.stdout + result.stderr)
        assert_no_token(ADDRESS_USER, expired, result.stdout + result.stderr)
