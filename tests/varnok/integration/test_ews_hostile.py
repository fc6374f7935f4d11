"""A hostile or careless Exchange endpoint: one that answers a login with a 401 page quoting the request's
headers, credentials and all, and one that answers with a SOAP fault of many megabytes. No text the host or the
trace receives holds the password or a token that stood for it, and a server's words reach a text bounded, with
a note that they were cut."""
import base64
import secrets

import pytest

from harness import bounded_call
from harness.fake_ews import FakeEws
from harness.host import MailContentInfo, MailServerParamsGet, MailServerParamsSend, failed_check_sections, \
    make_record

USER = "ews-nutzer"
FETCH_FAILED = "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n"
OTHER_FAILURE = "GetAllInfoMailSubjects: Fehler:\r\n\r\n"
MiB = 1024 * 1024


def records(fake, auth_type=0):
    send = make_record(MailServerParamsSend, Server=fake.url, User=USER, Password=fake.password, Port=777,
                       UseSSL=True, UseAuthentication=True)
    get = make_record(MailServerParamsGet, Server=fake.url, User=USER, Password=fake.password, Port=777,
                      Protocol=0, UseSSL=True, AuthType=auth_type)
    return send, get


def every_text(varnok, fake, auth_type=0):
    send, get = records(fake, auth_type)
    content = make_record(MailContentInfo, From="absender@example.test", To="anna@example.test", Subject="Hallo",
                          TextBody="Text")
    _, sent = varnok.send_mail(send, content)
    _, send_checked = varnok.check_send(send)
    _, get_checked = varnok.check_get(get)
    _, _, collected = varnok.info_mail_subjects(get, None, 0, False, None)
    return sent, send_checked, get_checked, collected


@pytest.mark.parametrize("scheme, auth_type", [("Basic", 0), ("NTLM", 2)])
def test_a_401_page_quoting_the_request_headers_shows_the_credentials_masked(varnok, pki, trace, scheme,
                                                                               auth_type):
    fake = FakeEws(pki["cert"], pki["key"], USER, "Ews-" + secrets.token_hex(6), auth=(scheme,))
    fake.echo_credentials = True
    with fake:
        texts = every_text(varnok, fake, auth_type)
        sent_tokens = [r["authorization"].partition(" ")[2] for r in fake.requests]
    traced = trace.text()
    _, _, conversation = failed_check_sections(texts[2])
    # The page was read and stands in the conversation, readable, with the mask in place of the credential.
    assert "401 - Nicht autorisiert" in conversation, conversation
    assert f"<tr><td>Authorization: {scheme} ********</td></tr>" in conversation, conversation
    forms = [fake.password, base64.b64encode(f"{USER}:{fake.password}".encode()).decode()]
    # What went out for NTLM is masked where it comes back, as the request's own header line is.
    forms += [token for token in sent_tokens if token]
    for text in list(texts) + [traced]:
        for form in forms:
            assert form not in text, (form, text)


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
def test_a_page_quoting_a_password_that_holds_a_line_end_shows_it_masked(varnok, pki, trace, line_end):
    password = "Zeile-1" + line_end + "Zeile-2-" + secrets.token_hex(4)
    fake = FakeEws(pki["cert"], pki["key"], USER, password)
    fake.echo_password = True
    with fake:
        texts = every_text(varnok, fake)
    _, _, conversation = failed_check_sections(texts[2])
    # The page stands in the conversation, readable, with the mask in place of the password's two lines.
    assert "<p>Ihr Passwort\r\n********\r\nist falsch.</p>" in conversation, conversation
    for text in list(texts) + [trace.text()]:
        for form in [password, base64.b64encode(f"{USER}:{password}".encode()).decode()]:
            assert form not in text, (form, text)


def test_a_soap_fault_of_twenty_megabytes_reaches_every_text_bounded_with_a_note(varnok, pki):
    fake = FakeEws(pki["cert"], pki["key"], USER, "Ews-" + secrets.token_hex(6))
    fake.big_fault = 20 * 1024 * 1024
    with fake:
        sent, send_checked, get_checked, collected = every_text(varnok, fake)
    # The start of the server's words stands in each text, and a note that they were cut.
    start = "Der Exchange-Server hat GetFolder abgelehnt: Der Server ist überlastet: xxx"
    assert sent.startswith("Der Server ist überlastet: xxx") and "gekürzt" in sent
    send_reason, _, _ = failed_check_sections(send_checked)
    assert send_reason.startswith("Der Server ist überlastet: xxx") and "gekürzt" in send_reason
    reason, _, conversation = failed_check_sections(get_checked)
    assert reason.startswith("MailServerException\r\n" + start) and "gekürzt" in reason
    assert collected.startswith(FETCH_FAILED + start) and "gekürzt" in collected
    assert "[...]" in conversation or "gekürzt" in conversation
    for text in (sent, send_checked, get_checked, collected):
        assert len(text.encode()) < 256 * 1024, len(text)


# An empty element costs the parser many times its four bytes: 17 times the answer's size before. The answer's
# text is held once (with what growing it to that size leaves behind); the sanitizers' bookkeeping fits in too.
@pytest.mark.parametrize("operation, after, size, forward_to", [
    ("GetFolder", 0, 31 * MiB, None),
    # The second GetItem carries a whole message: its answer may grow beyond 32 MiB.
    ("GetItem", 1, 64 * MiB, "archiv@example.test"),
], ids=["answer", "message answer"])
def test_an_answer_of_empty_elements_is_refused_within_a_small_multiple_of_its_size(pki, operation, after, size,
                                                                                      forward_to):
    fake = FakeEws(pki["cert"], pki["key"], USER, "Ews-" + secrets.token_hex(6))
    fake.deliver(b"From: a@example.test\r\nSubject: Bericht id: 7\r\n\r\nText\r\n")
    fake.fail("flood", operation=operation, after=after, size=size)
    with fake:
        result = bounded_call.collect(fake.url, 777, 0, 120, user=USER, password=fake.password,
                                      forward_to=forward_to)
        deleted = fake.deleted
    assert result.err == (OTHER_FAILURE + f"Die Antwort des Exchange-Servers {fake.url}/EWS/Exchange.asmx auf "
                          f"{operation} enthält zu viele XML-Elemente und -Attribute: mehr als 524288; sie wird "
                          "nicht gelesen"), result.err
    assert result.count == -1 and deleted == []
    assert result.peak_growth_mib < 3 * size / MiB, result.peak_growth_mib
