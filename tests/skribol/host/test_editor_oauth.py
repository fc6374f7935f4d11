"""Senden with an OAuth 2.0 access token through SendMailWithEditorEx: the editor program logs in at Postfix by
OAUTHBEARER or XOAUTH2 through a Dovecot that validates the test issuer's JWTs. What arrived behind Postfix,
parsed by Python's email package, and what Postfix logged are the evidence; the token shows nowhere."""
import os
import re
import tempfile
import time
import uuid

import pytest

from harness.dovecot import oauth_issuer  # noqa: F401 (fixture)
from harness.host import MailContentInfo, MailServerParamsSendEx, make_record
from harness.postfix import ADDRESS_USER, submission_oauth, submission_xoauth2  # noqa: F401 (fixtures)
from skribol_host import ABGEBROCHEN, GESENDET, ICON_CRITICAL
from test_oauth_logins import FETCH_NEW, REFUSED, assert_no_token

OAUTH2 = 3
# Read by the trace when this process first uses it; the editor programs inherit it and follow the host's.
TRACE = os.path.join(tempfile.mkdtemp(prefix="skribol-oauth-trace-"), "trace.log")
os.environ["TOLV_TRACE"] = "1"
os.environ["TOLV_TRACE_FILE"] = TRACE


@pytest.fixture(scope="module", autouse=True)
def trusted(pki):
    """The editor programs, started after this, trust the test CA that signed the servers' certificates."""
    os.environ["SSL_CERT_FILE"] = pki["ca"]


def server_record(server, token, auth=OAUTH2):
    return make_record(MailServerParamsSendEx, Server="127.0.0.1", Port=server.port, UseSSL=True,
                       UseAuthentication=True, User=ADDRESS_USER, Password=token, AuthType=auth)


def trace_text():
    with open(TRACE, encoding="utf-8", errors="replace") as trace:
        return trace.read()


def logged(server, pattern, timeout=5.0):
    deadline = time.monotonic() + timeout
    while True:
        lines = [line for line in server.log_text().splitlines() if re.search(pattern, line)]
        if lines or time.monotonic() > deadline:
            return lines
        time.sleep(0.1)


@pytest.mark.parametrize("server_name, mechanism", [("submission_oauth", "OAUTHBEARER"),
                                                    ("submission_xoauth2", "XOAUTH2")])
def test_senden_logs_in_with_the_token_and_the_mail_arrives(skribol, driver, request, oauth_issuer, server_name,
                                                            mechanism):
    server = request.getfixturevalue(server_name)
    token = oauth_issuer.token(ADDRESS_USER)
    subject = f"Grüße mit Zugriffstoken {uuid.uuid4().hex[:8]}"
    call = skribol.start(title="Mit Token", server=server_record(server, token),
                         content=make_record(MailContentInfo, From=ADDRESS_USER, To="anna@example.org",
                                             Subject=subject, TextBody="Hallo"))
    window = driver.wait_editor("Mit Token")
    driver.type(window, "rtfBox", " Anna")
    driver.click(window, "btnSenden")
    code, output = call.result()

    assert code == GESENDET
    message = server.arrived(subject).message
    assert message["Subject"] == subject and message["To"] == "anna@example.org"
    body = message.get_body(("plain",)).get_content()
    assert "Hallo" in body and "Anna" in body
    assert logged(server.postfix, rf"sasl_method={mechanism}, sasl_username={re.escape(ADDRESS_USER)}"), \
        server.postfix.log_text()
    # The program traced its conversation, the login in it, and masked the token there.
    trace = trace_text()
    assert f"> AUTH {mechanism}" in trace
    assert_no_token(ADDRESS_USER, token, trace, repr(output))


@pytest.mark.parametrize("case", ["expired", "other-user"])
def test_a_refused_token_explains_itself_in_the_box_and_the_window_stays(skribol, driver, submission_oauth,
                                                                        oauth_issuer, case):
    token = oauth_issuer.token(ADDRESS_USER, lifetime=-60) if case == "expired" else oauth_issuer.token("bert")
    call = skribol.start(server=server_record(submission_oauth, token),
                         content=make_record(MailContentInfo, From=ADDRESS_USER, To="anna@example.org",
                                             Subject="Abgelehnt"))
    window = driver.wait_editor()
    driver.click(window, "btnSenden")
    box = driver.answer_box()
    assert (box.caption, box.icon) == ("Fehler beim Senden", ICON_CRITICAL)
    assert f"Der SMTP-Server 127.0.0.1:{submission_oauth.port} {REFUSED}" in box.text, box.text
    assert FETCH_NEW in box.text
    driver.click(window, "btnAbbrechen")
    assert call.result()[0] == ABGEBROCHEN
    assert_no_token(ADDRESS_USER, token, box.text, trace_text())
