"""Hostile and careless servers through the exports: a server that quotes the refused credential back, one that
offers no login, one that refuses recipients for a while, an EWS answer without any words, and passwords that
are short or common words. No text the host or the trace receives holds the password in any form, and the
texts stay readable."""
import base64

import pytest

from harness.dovecot import dovecot, mailbox  # noqa: F401 (fixtures)
from harness.host import MailServerParamsGet, MailServerParamsSend, failed_check_sections, make_record
from harness.hostile_server import HostileServer
from harness.smtp_server import content_record, send_record, smtp_server  # noqa: F401 (fixture)

USER = "pruefer"
# 14 characters: its base64 and the AUTH PLAIN blob both end in padding, so both forms are looked for.
PASSWORD = "Geheim-Zitat-4"
POP3, IMAP4 = 0, 1
NAMES = {POP3: "POP3", IMAP4: "IMAP"}
COLLECT_FAILED = "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n"


def b64(text):
    return base64.b64encode(text.encode()).decode()


def secret_forms(user, password):
    """The password as a text could give it away: plain, base64, the AUTH PLAIN blob, HTTP Basic; padded or not."""
    forms = [password, b64(password), b64(f"\0{user}\0{password}"), b64(f"{user}:{password}")]
    return forms + [form.rstrip("=") for form in forms]


def assert_no_secret(*texts, password=PASSWORD):
    for text in texts:
        for form in secret_forms(USER, password):
            assert form not in text, (form, text)


def get_record(port, protocol, user=USER, password=PASSWORD):
    return make_record(MailServerParamsGet, Server="127.0.0.1", User=user, Password=password, Port=port,
                       Protocol=protocol, UseSSL=False, AuthType=0)


def login_record(server, password=PASSWORD):
    return send_record(server, UseAuthentication=True, User=USER, Password=password)


# -- a server that quotes the credential it refused -------------------------------------------------------------


@pytest.mark.parametrize("mechanism", ["PLAIN", "LOGIN"])
def test_a_login_refusal_quoting_the_credential_reaches_no_text(varnok, smtp_server, trace, mechanism):
    server = smtp_server(user=USER, password="das-richtige", mechanisms=[mechanism], quote=True)
    ok, sent = varnok.send_mail(login_record(server), content_record())
    assert ok == 0 and sent.startswith("535 5.7.8 Anmeldung abgelehnt fuer ********"), sent
    ok, checked = varnok.check_send(login_record(server))
    reason, _, conversation = failed_check_sections(checked)
    assert ok == 0 and reason == sent
    assert f"AUTH {mechanism}" in conversation and "535 5.7.8 Anmeldung abgelehnt fuer ********" in conversation
    assert server.messages == []
    assert_no_secret(sent, checked, trace.text())


@pytest.mark.parametrize("protocol", [POP3, IMAP4])
def test_a_mailbox_quoting_the_credential_in_its_refusal_reaches_no_text(varnok, trace, protocol):
    with HostileServer(NAMES[protocol].lower(), "quote-credential") as server:
        count, subjects, collected = varnok.info_mail_subjects(get_record(server.port, protocol), None, 0, False,
                                                               None)
        ok, checked = varnok.check_get(get_record(server.port, protocol))
        assert len(server.credentials) == 2  # the password did go to the server, twice
    assert (count, subjects) == (-1, [])
    assert collected.startswith(COLLECT_FAILED + f"Anmeldung am {NAMES[protocol]}-Server 127.0.0.1 abgelehnt: ")
    assert "Anmeldung abgelehnt fuer ********" in collected
    reason, _, conversation = failed_check_sections(checked)
    assert ok == 0 and reason.startswith("MailServerException\r\n") and "********" in conversation
    assert_no_secret(collected, checked, trace.text())


@pytest.mark.parametrize("quotes", [("\u201e", "\u201c"), ("\u00ab", "\u00bb"), ("\u00a0", "\u00a0")],
                         ids=["german quotes", "guillemets", "no-break spaces"])
@pytest.mark.parametrize("protocol", [POP3, IMAP4])
def test_a_refusal_quoting_the_password_between_quotes_beyond_ascii_reaches_no_text(varnok, trace, protocol, quotes):
    password = "Geheim-Pw7"
    with HostileServer(NAMES[protocol].lower(), "quote-credential", quotes=quotes) as server:
        record = get_record(server.port, protocol, password=password)
        count, _, collected = varnok.info_mail_subjects(record, None, 0, False, None)
        ok, checked = varnok.check_get(record)
        assert len(server.credentials) == 2
    # The server's words stand readable, its quotes too, with the mask between them.
    opening, closing = quotes
    assert count == -1
    assert f"Anmeldung abgelehnt fuer {opening}********{closing} " in collected, collected
    reason, _, conversation = failed_check_sections(checked)
    assert ok == 0 and f"{opening}********{closing}" in reason, reason
    assert "********" in conversation
    assert_no_secret(collected, checked, trace.text(), password=password)


def test_a_forward_refused_with_the_credential_quoted_reaches_no_text(varnok, smtp_server, trace):
    smtp = smtp_server(user=USER, password="das-richtige", quote=True)
    with HostileServer("pop3", "good") as mailbox_server:
        count, subjects, text = varnok.info_mail_subjects(get_record(mailbox_server.port, POP3, "postfach", "x"),
                                                          login_record(smtp), 0, True, "archiv@example.org")
    assert count == 2 and len(subjects) == 2
    assert text.startswith("Fehler beim Weiterleiten der Email\r\nSmtpServerException\r\n")
    assert "535 5.7.8 Anmeldung abgelehnt fuer ********" in text
    assert smtp.messages == []
    assert_no_secret(text, trace.text())


# -- short and common passwords ---------------------------------------------------------------------------------


@pytest.mark.parametrize("password", ["e", "Server", "POP3"])
@pytest.mark.parametrize("protocol", [POP3, IMAP4])
def test_a_short_or_common_password_leaves_the_refusal_readable(varnok, dovecot, mailbox, protocol, password):
    record = get_record(dovecot.pop3 if protocol == POP3 else dovecot.imap, protocol, mailbox.name, password)
    ok, checked = varnok.check_get(record)
    count, _, collected = varnok.info_mail_subjects(record, None, 0, False, None)
    # Dovecot's own words, ours and the parameters stand as they are; the mask stands on the login line only.
    refusal = ("-ERR [AUTH] Authentication failed." if protocol == POP3
               else "NO [AUTHENTICATIONFAILED] Authentication failed.")
    failure = f"Anmeldung am {NAMES[protocol]}-Server 127.0.0.1 abgelehnt: {refusal}"
    assert (count, collected) == (-1, COLLECT_FAILED + failure)
    reason, summary, conversation = failed_check_sections(checked)
    assert ok == 0 and reason.split("\r\n")[1] == failure
    assert {"Server: 127.0.0.1", f"Benutzer: {mailbox.name}", "Passwort: ********"} <= set(summary)
    assert conversation.count("********") == 1, conversation
    assert refusal in conversation


@pytest.mark.parametrize("password", ["e", "Server", "POP3"])
def test_a_short_or_common_password_leaves_the_send_texts_readable(varnok, smtp_server, trace, password):
    server = smtp_server(user=USER, password="das-richtige")
    assert varnok.send_mail(login_record(server, password), content_record()) == (
        0, "535 5.7.8 Authentication credentials invalid")
    ok, checked = varnok.check_send(login_record(server, password))
    reason, summary, conversation = failed_check_sections(checked)
    assert ok == 0 and reason == "535 5.7.8 Authentication credentials invalid"
    assert {"Server: 127.0.0.1", "Protokoll: SMTP", "Passwort: ********"} <= set(summary)
    assert conversation.count("********") == 1 and "AUTH PLAIN" in conversation
    assert "535 5.7.8 Authentication credentials invalid" in trace.text()


# -- a login asked for that the server does not offer ------------------------------------------------------------


@pytest.mark.parametrize("mechanisms, offered", [
    (None, "bietet keine Anmeldung an (kein AUTH in seiner Antwort auf EHLO)"),
    (["XUNKNOWN"], "bietet kein Anmeldeverfahren an, das unterstützt wird (angeboten: AUTH XUNKNOWN)"),
], ids=["no AUTH", "no mechanism we speak"])
def test_a_login_the_server_does_not_offer_fails_the_check_and_the_send(varnok, smtp_server, mechanisms, offered):
    # Without a user the server offers no AUTH and takes mail from anyone.
    server = smtp_server(user=USER if mechanisms else None, password=PASSWORD, mechanisms=mechanisms)
    expected = (f"Der Server 127.0.0.1:{server.port} {offered}; eingestellt ist eine Anmeldung mit Benutzer und "
                "Passwort")
    ok, checked = varnok.check_send(login_record(server))
    reason, summary, conversation = failed_check_sections(checked)
    assert (ok, reason) == (0, expected)
    assert "Anleldung erforderlich: True" in summary and "EHLO" in conversation
    assert varnok.send_mail(login_record(server), content_record()) == (0, expected)
    assert server.messages == []
    if mechanisms is None:
        # Not asked to log in, the same server takes the mail: the login was what failed.
        assert varnok.send_mail(send_record(server), content_record()) == (1, "")
        assert len(server.messages) == 1


# -- recipients ---------------------------------------------------------------------------------------------------


@pytest.mark.parametrize("codes", [
    {"b@example.org": 450},
    {"a@example.org": 452, "c@example.org": 550},
    {"a@example.org": 450, "b@example.org": 452, "c@example.org": 450},
], ids=["one for a while", "temporary and lasting", "all for a while"])
def test_recipients_refused_for_a_while_are_listed_as_any_refused_one(varnok, smtp_server, codes):
    server = smtp_server(refuse=codes)
    everyone = ["a@example.org", "b@example.org", "c@example.org"]
    ok, err = varnok.send_mail(send_record(server), content_record(To="; ".join(everyone)))
    refused = [a for a in everyone if a in codes]
    assert (ok, err) == (0, "Folgende email-Empfängeradressen sind ungültig:\r\n\r\n" +
                         "".join(f"({n}.) {a}\n" for n, a in enumerate(refused, 1)))
    delivered = [a for a in everyone if a not in codes]
    assert [m.rcpt_tos for m in server.messages] == ([delivered] if delivered else [])


@pytest.mark.parametrize("field, value, named", [
    ("To", "good@example.org; a@", "a@"),
    ("To", "a@", "a@"),
    ("CC", "good@example.org, bob", "bob"),
    ("BCC", "x@example.org; <>", "<>"),
    ("From", "absender@", "absender@"),
])
def test_an_entry_that_is_no_address_fails_the_send_before_anything_goes_out(varnok, smtp_server, field, value,
                                                                              named):
    server = smtp_server()
    ok, err = varnok.send_mail(send_record(server), content_record(**{field: value}))
    assert ok == 0
    assert err.startswith(f"MailException\r\nDie E-Mail-Adresse ist ungültig und wird abgelehnt: {named}\r\n"), err
    assert server.greetings == 0 and server.messages == []


@pytest.mark.parametrize("field", ["From", "To"])
def test_a_ten_megabyte_address_fails_with_the_text_of_any_refused_address(varnok, smtp_server, field):
    server = smtp_server()
    huge = "a" * (10 * 1024 * 1024) + "@example.org"
    ok, err = varnok.send_mail(send_record(server), content_record(**{field: huge}))
    lines = err.split("\r\n")
    assert ok == 0 and lines[0] == "MailException"
    assert lines[1].startswith("Die E-Mail-Adresse ist länger als 254 Zeichen und wird abgelehnt: aaaa")
    assert len(err) < 1000 and "libcurl" not in err
    assert server.greetings == 0


# -- an EWS refusal without words --------------------------------------------------------------------------------


@pytest.mark.parametrize("mode", ["bare-fault", "bare-error"])
def test_an_ews_refusal_without_any_words_still_has_a_german_text(varnok, pki, mode):
    with HostileServer("ews", mode, tls=(pki["cert"], pki["key"])) as server:
        send = make_record(MailServerParamsSend, Server=server.url, Port=777, UseSSL=True, UseAuthentication=True,
                           User=USER, Password=PASSWORD)
        sent = varnok.send_mail(send, content_record())
        get = make_record(MailServerParamsGet, Server=server.url, Port=777, Protocol=POP3, UseSSL=True, User=USER,
                          Password=PASSWORD, AuthType=0)
        ok, checked = varnok.check_get(get)
        count, _, collected = varnok.info_mail_subjects(get, None, 0, False, None)
    assert sent == (0, "Der Exchange-Server hat CreateItem abgelehnt, ohne einen Grund zu nennen")
    lines = checked.split("\r\n")
    assert ok == 0 and lines[0] == "MailServerException"
    assert lines[1].startswith("Der Exchange-Server hat ")
    assert lines[1].endswith(" abgelehnt, ohne einen Grund zu nennen")
    assert (count, collected) == (-1, COLLECT_FAILED + lines[1])
