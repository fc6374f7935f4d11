"""Exchange Web Services with an OAuth 2.0 access token (AuthType OAUTH2): "Authorization: Bearer" on every
request, over verified TLS only, against a fake EWS that takes nothing but the token."""
import email
import email.policy
import secrets

import pytest

from harness.fake_ews import FakeEws
from harness.host import MailContentInfo, MailServerParamsGet, MailServerParamsSendEx, make_record
from test_oauth_logins import assert_no_token

USER = "ews-nutzer@example.test"
OAUTH2 = 3


@pytest.fixture
def ews(pki):
    with FakeEws(pki["cert"], pki["key"], USER, "eyJ" + secrets.token_urlsafe(24), auth=("Bearer",)) as fake:
        yield fake


def send_record(fake, token=None, auth=OAUTH2):
    return make_record(MailServerParamsSendEx, Server=fake.url, User=USER,
                       Password=fake.password if token is None else token, Port=777, UseSSL=True,
                       UseAuthentication=True, AuthType=auth)


def get_record(fake, token=None, auth=OAUTH2):
    return make_record(MailServerParamsGet, Server=fake.url, User=USER,
                       Password=fake.password if token is None else token, Port=777, Protocol=0, UseSSL=True,
                       AuthType=auth)


def test_send_check_and_collection_carry_the_bearer_token_on_every_request(varnok, ews, trace):
    content = make_record(MailContentInfo, From=USER, To="anna@example.test", Subject="Mit Token",
                          TextBody="Text")
    assert varnok.send_mail(send_record(ews), content) == (1, "")
    assert varnok.check_send(send_record(ews)) == (1, "")
    ews.deliver(b"From: a@example.test\r\nSubject: Bericht id: 7\r\n\r\nx\r\n")
    assert varnok.check_get(get_record(ews)) == (1, "")
    assert varnok.info_mail_subjects(get_record(ews), None, 0, False, None) == (1, ["Bericht id: 7"], "")
    assert ews.requests and all(r["authorization"] == f"Bearer {ews.password}" for r in ews.requests)
    sent = email.message_from_bytes(ews.outbox[0]["mime"], policy=email.policy.default)
    assert sent["Subject"] == "Mit Token"
    assert ews.mailbox == []
    assert_no_token(USER, ews.password, trace.text())


@pytest.mark.parametrize("side", ["send", "get"])
def test_a_wrong_token_or_another_login_kind_is_refused(varnok, ews, trace, side):
    for record in ((send_record(ews, token="eyJfalsch"), send_record(ews, auth=0)) if side == "send"
                   else (get_record(ews, token="eyJfalsch"), get_record(ews, auth=0))):
        ok, text = varnok.check_send(record) if side == "send" else varnok.check_get(record)
        assert ok == 0 and "401" in text, text
        assert_no_token(USER, ews.password, text)
    assert_no_token(USER, ews.password, trace.text())


def test_the_token_goes_to_no_unverified_server(varnok, pki):
    with FakeEws(pki["rogue_cert"], pki["rogue_key"], USER, "eyJ" + secrets.token_urlsafe(24),
                 auth=("Bearer",)) as rogue:
        assert varnok.check_get(get_record(rogue))[0] == 0
        assert varnok.check_send(send_record(rogue))[0] == 0
        assert rogue.requests == []
