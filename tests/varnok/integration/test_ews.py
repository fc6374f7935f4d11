"""Exchange Web Services through the four exports, port 777, against our fake EWS endpoint."""
import base64
import email
import email.policy
import os
import re
import secrets
import subprocess
import time

import pytest

from harness.fake_ews import FakeEws
from harness.host import MailContentInfo, MailServerParamsGet, MailServerParamsSend, failed_check_sections, \
    make_record

USER = "ews-nutzer"
FORWARD_TO = "archiv@example.test"


@pytest.fixture
def ews(pki):
    fake = FakeEws(pki["cert"], pki["key"], USER, "Ews-" + secrets.token_hex(6))
    with fake:
        yield fake


def secret_forms(fake):
    """The password as it could leak: plain and inside an HTTP Basic credential."""
    return [fake.password, base64.b64encode(f"{USER}:{fake.password}".encode()).decode()]


def assert_no_secret(fake, *texts):
    for text in texts:
        for form in secret_forms(fake):
            assert form not in (text or "")


def send_record(fake, password=None, server=None, port=777):
    return make_record(MailServerParamsSend, Server=server or fake.url, User=USER,
                       Password=fake.password if password is None else password, Port=port, UseSSL=True,
                       UseAuthentication=True)


def get_record(fake, password=None, server=None, port=777):
    # Protocol POP3 on purpose: port 777 alone selects EWS.
    return make_record(MailServerParamsGet, Server=server or fake.url, User=USER,
                       Password=fake.password if password is None else password, Port=port, Protocol=0,
                       UseSSL=True, AuthType=0)


def content(**fields):
    base = dict(From="Varnok <absender@example.test>", To="anna@example.test", Subject="Hallo", TextBody="Text")
    base.update(fields)
    return make_record(MailContentInfo, **base)


def parsed(mime):
    return email.message_from_bytes(mime, policy=email.policy.default)


def info_mail(number, subject, extra=b""):
    return (f"From: sender{number}@example.test\r\nTo: {USER}@example.test\r\nSubject: {subject}\r\n"
            f"Message-ID: <m{number}@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
            f"\r\nNachricht {number}\r\n").encode() + extra


# -- sending --------------------------------------------------------------------------------------


def test_send_delivers_the_mime_with_bcc_delivered_but_hidden(varnok, ews, tmp_path, trace):
    attachment = tmp_path / "bericht.bin"
    payload = bytes(range(256)) * 40
    attachment.write_bytes(payload)
    ok, err = varnok.send_mail(send_record(ews), content(
        To="Anna Ärger <anna@example.test>; bob@example.test", CC="carl@example.test", BCC="dora@example.test",
        Subject="Grüße über Exchange", TextBody="Zeile eins\r\nZeile zwei", Attachments=str(attachment),
        Wichtigkeit=2, Emfangsbestaetigung=True))
    assert (ok, err) == (1, "")
    assert len(ews.outbox) == 1
    sent = ews.outbox[0]
    assert sorted(sent["recipients"]) == ["anna@example.test", "bob@example.test", "carl@example.test",
                                          "dora@example.test"]
    assert sent["disposition"] == "SendOnly"
    assert (sent["to"], sent["bcc"]) == ([], ["dora@example.test"]), "the headers name the visible recipients"

    message = parsed(sent["mime"])
    assert [a.addr_spec for a in message["To"].addresses] == ["anna@example.test", "bob@example.test"]
    assert message["To"].addresses[0].display_name == "Anna Ärger"
    assert [a.addr_spec for a in message["Cc"].addresses] == ["carl@example.test"]
    assert message["Bcc"] is None and b"dora@" not in sent["mime"]
    assert message["Subject"] == "Grüße über Exchange"
    assert message.get_body(("plain",)).get_content().replace("\r\n", "\n") == "Zeile eins\nZeile zwei"
    files = [part for part in message.iter_attachments()]
    assert [f.get_filename() for f in files] == ["bericht.bin"]
    assert files[0].get_content() == payload
    assert_no_secret(ews, trace.text())


@pytest.mark.parametrize("to, refused, expected_err, delivered", [
    ("anna@example.test; bob@example.test; carl@example.test", {"bob@example.test"},
     "Folgende email-Empfängeradressen sind ungültig:\r\n\r\n(1.) bob@example.test\n",
     ["anna@example.test", "carl@example.test"]),
    ("anna@example.test; bob@example.test; carl@example.test", {"anna@example.test", "carl@example.test"},
     "Folgende email-Empfängeradressen sind ungültig:\r\n\r\n(1.) anna@example.test\n(2.) carl@example.test\n",
     ["bob@example.test"]),
    # Every one refused: the same list as over SMTP, not the server's words.
    ("anna@example.test; bob@example.test", {"anna@example.test", "bob@example.test"},
     "Folgende email-Empfängeradressen sind ungültig:\r\n\r\n(1.) anna@example.test\n(2.) bob@example.test\n", None),
], ids=["one refused", "two refused", "all refused"])
def test_send_refused_recipients_are_listed_and_the_others_still_get_it(varnok, ews, to, refused, expected_err,
                                                                        delivered):
    ews.refuse |= refused
    ok, err = varnok.send_mail(send_record(ews), content(To=to))
    assert (ok, err) == (0, expected_err)
    if delivered is None:
        assert ews.outbox == []
    else:
        assert [sent["recipients"] for sent in ews.outbox] == [delivered]
        # The MIME stays as written: its To header still shows everyone the sender addressed.
        assert len(parsed(ews.outbox[0]["mime"])["To"].addresses) == len(to.split(";"))


@pytest.mark.parametrize("fault, start, detail", [
    ("wrong-password", "WebException\r\n", "401"),
    ("http500", "WebException\r\n", "500"),
    ("drop", "WebException\r\n", ""),
    ("silent", "SocketException\r\n", ""),
    ("plain-http", "WebException\r\n", "HTTPS"),
    # A SOAP fault is the server's own answer: its words stand alone.
    ("soap-fault", "The server cannot service this request right now. Try again later. (ErrorServerBusy)", ""),
])
def test_send_failures_explain_themselves_and_send_nothing(varnok, ews, fault, start, detail):
    server, password = None, None
    if fault == "wrong-password":
        password = "falsch"
    elif fault == "plain-http":
        server = ews.url.replace("https://", "http://")
    else:
        ews.fail(fault, operation="CreateItem")
    started = time.monotonic()
    ok, err = varnok.send_mail(send_record(ews, password=password, server=server), content())
    assert time.monotonic() - started < 60
    assert ok == 0
    assert err.startswith(start) and detail in err
    assert ews.outbox == []
    if fault == "plain-http":
        assert ews.requests == [], "credentials never go over plain HTTP"
    assert_no_secret(ews, err)


# -- the send check -------------------------------------------------------------------------------


@pytest.mark.parametrize("fault, operation, code, reason", [
    # The probe's recipient refused: the answer it was sent for.
    (None, None, None, None),
    ("soap-error", "CreateItem", "ErrorInvalidRecipients", None),
    ("soap-error", "CreateItem", "ErrorInvalidSmtpAddress", None),
    ("soap-error", "CreateItem", "ErrorMailRecipientNotFound", None),
    ("soap-error", "CreateItem", "ErrorRecipientNotFound", None),
    # Every other error: the settings do not work for sending.
    ("soap-error", "CreateItem", "ErrorAccessDenied", "The fake fails. (ErrorAccessDenied)"),
    ("soap-error", "CreateItem", "ErrorSendAsDenied", "The fake fails. (ErrorSendAsDenied)"),
    ("soap-error", "CreateItem", "ErrorQuotaExceeded", "The fake fails. (ErrorQuotaExceeded)"),
    ("soap-error", "CreateItem", "ErrorNonExistentMailbox", "The fake fails. (ErrorNonExistentMailbox)"),
    ("soap-fault", "CreateItem", None,
     "The server cannot service this request right now. Try again later. (ErrorServerBusy)"),
    ("soap-error", "GetFolder", "ErrorAccessDenied", "The fake fails. (ErrorAccessDenied)"),
    ("soap-fault", "GetFolder", None,
     "The server cannot service this request right now. Try again later. (ErrorServerBusy)"),
], ids=["probe refused", "invalid recipients", "invalid smtp address", "mail recipient not found",
        "recipient not found", "access denied", "send as denied", "quota exceeded", "no mailbox",
        "server busy", "folder access denied", "folder server busy"])
def test_send_check_succeeds_only_where_the_probe_recipient_is_refused(varnok, ews, trace, fault, operation, code,
                                                                       reason):
    if fault:
        ews.fail(fault, operation=operation, code=code)
    ok, err = varnok.check_send(send_record(ews))
    assert ews.outbox == [], "the probe reaches no one"
    probes = [r["body"] for r in ews.requests if r["operation"] == "CreateItem"]
    for body in probes:
        addresses = re.findall(r"<t:EmailAddress>([^<]*)</t:EmailAddress>", body)
        assert addresses and all(a.endswith(".invalid") for a in addresses)
    if reason is None:
        assert (ok, err) == (1, "")
        assert ews.operations() == ["GetFolder", "CreateItem"]
        return
    assert ok == 0
    stated, summary, conversation = failed_check_sections(err)
    assert stated == reason
    assert "Protokoll: ExchangeEWS" in summary and "Port: 0" in summary
    assert "POST /EWS/Exchange.asmx" in conversation and f"/{operation}" in conversation
    # A mailbox that cannot be read is not probed.
    assert ews.operations() == (["GetFolder"] if operation == "GetFolder" else ["GetFolder", "CreateItem"])
    assert_no_secret(ews, err, trace.text())


@pytest.mark.parametrize("password, fault, detail", [
    ("falsch", None, "HTTP/1.1 401"),
    (None, "http500", "HTTP/1.1 500"),
], ids=["wrong password", "http 500"])
def test_send_check_fails_on_http_failures_with_parameters_and_conversation(varnok, ews, password, fault, detail):
    if fault:
        ews.fail(fault)
    ok, err = varnok.check_send(send_record(ews, password=password))
    assert ok == 0
    assert err.startswith("WebException\r\n")
    assert err.count("\r\n\r\nAktuelle Parameter:\r\n") == 1
    assert "Protokoll: ExchangeEWS" in err and "Port: 0" in err
    conversation = err.split("\r\n\r\nKommunikation:\r\n", 1)[1]
    assert "POST /EWS/Exchange.asmx HTTP/1.1" in conversation and detail in conversation
    assert_no_secret(ews, err)


# -- the receive check ----------------------------------------------------------------------------


def test_receive_check_logs_in_over_ews(varnok, ews):
    ok, err = varnok.check_get(get_record(ews))
    assert (ok, err) == (1, "")
    assert ews.operations() == ["GetFolder"]


def test_receive_check_with_a_wrong_password_shows_the_masked_conversation(varnok, ews):
    ok, err = varnok.check_get(get_record(ews, password="falsch"))
    assert ok == 0
    assert err.startswith("WebException\r\n") and "401" in err.split("\r\n")[1]
    assert "Protokoll: ExchangeEWS" in err and "Port: 0" in err
    conversation = err.split("\r\n\r\nKommunikation:\r\n", 1)[1]
    assert "Authorization: Basic ********" in conversation
    assert "HTTP/1.1 401" in conversation
    assert_no_secret(ews, err, base64.b64encode(f"{USER}:falsch".encode()).decode())
    assert base64.b64encode(f"{USER}:falsch".encode()).decode() not in err


# -- the collection -------------------------------------------------------------------------------

SUBJECTS = ["ID:815", "Kein Info-Mail", "Bericht id: 42", "=?utf-8?q?Gr=C3=BC=C3=9Fe?= id:7", "Re: ID:77"]
INFO_SUBJECTS = ["ID:815", "Bericht id: 42", "Grüße id:7", "Re: ID:77"]


def test_collection_forwards_info_mails_byte_for_byte_and_deletes_at_the_end(varnok, ews):
    items = [ews.deliver(info_mail(n, s, extra=b"\xe4 rohe Bytes\r\n" * n)) for n, s in enumerate(SUBJECTS)]
    count, subjects, err = varnok.info_mail_subjects(get_record(ews), send_record(ews), 0, True, FORWARD_TO)
    assert (count, subjects, err) == (4, INFO_SUBJECTS, "")

    info_items = [item for item, subject in zip(items, SUBJECTS) if subject != "Kein Info-Mail"]
    assert [sent["mime"] for sent in ews.outbox] == [item.mime for item in info_items]
    assert all(sent["recipients"] == [FORWARD_TO] for sent in ews.outbox)
    # Only the info mails were fetched whole; every other look was at the subject alone.
    assert [item_id for item_id, kind in ews.fetches if kind == "mime"] == [item.id for item in info_items]
    assert {kind for _, kind in ews.fetches} == {"header", "mime"}
    assert ews.mailbox == [] and ews.deleted == items
    assert ews.operations().count("DeleteItem") == 1 and ews.operations()[-1] == "DeleteItem"


@pytest.mark.parametrize("limit, examined", [(0, 7), (-5, 7), (3, 3), (7, 7)])
def test_collection_pages_oldest_first_and_keeps_to_the_limit(varnok, ews, limit, examined):
    ews.max_page = 2  # the server's own page cap makes the client page on
    items = [ews.deliver(info_mail(n, f"Meldung id: {n}")) for n in range(7)]
    count, subjects, err = varnok.info_mail_subjects(get_record(ews), None, limit, False, None)
    assert (count, subjects, err) == (examined, [f"Meldung id: {n}" for n in range(examined)], "")
    assert ews.deleted == items[:examined] and ews.mailbox == items[examined:]
    assert ews.outbox == []


@pytest.mark.parametrize("fault, prefix", [
    ("soap-error", "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n"),
    ("soap-fault", "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n"),
    ("drop", "GetAllInfoMailSubjects: Fehler:\r\n\r\n"),
    ("silent", "GetAllInfoMailSubjects: Socket Fehler\r\n\r\n: "),
])
def test_collection_failing_in_the_middle_deletes_nothing(varnok, ews, fault, prefix):
    items = [ews.deliver(info_mail(n, f"Meldung id: {n}")) for n in range(4)]
    # Header and whole message of the first two, then the header of the third fails.
    ews.fail(fault, operation="GetItem", after=4)
    count, subjects, err = varnok.info_mail_subjects(get_record(ews), send_record(ews), 0, True, FORWARD_TO)
    assert (count, subjects) == (-1, [])
    assert err.startswith(prefix)
    assert ews.mailbox == items and ews.deleted == []
    assert "DeleteItem" not in ews.operations()
    assert [sent["mime"] for sent in ews.outbox] == [items[0].mime, items[1].mime], "forwards made stay sent"


@pytest.mark.parametrize("subject, info", [
    ("=?utf-8?q?Bericht_id:5?=", False),
    ("Kopie =?utf-8?q?x?= id:6", True),
], ids=["looks-encoded", "looks-encoded-inside"])
def test_collection_takes_a_subject_that_looks_encoded_as_it_stands(varnok, ews, subject, info):
    # Exchange hands out the subject decoded: text that merely looks like an encoded word is the subject itself.
    item = ews.deliver(info_mail(1, "Platzhalter"))
    item.subject = subject
    count, subjects, err = varnok.info_mail_subjects(get_record(ews), None, 0, False, None)
    assert (count, subjects, err) == ((1, [subject], "") if info else (0, [], ""))


def test_collection_takes_a_long_subject_whole(varnok, ews):
    subject = "Grüße\u00a0id:8 " + "ü" * 90
    # Exchange hands out the subject decoded; a long one with umlauts crosses as several encoded words.
    item = ews.deliver(info_mail(1, "Platzhalter"))
    item.subject = subject
    count, subjects, err = varnok.info_mail_subjects(get_record(ews), None, 0, False, None)
    assert (count, subjects, err) == (1, [subject], "")


def test_collection_counts_a_message_deleted_meanwhile_elsewhere_as_gone(varnok, ews):
    items = [ews.deliver(info_mail(n, f"Meldung id: {n}")) for n in range(3)]
    delete_item = ews.delete_item

    def another_client_deletes_first(request):
        # Outlook removes the middle message between the listing and the end of the run.
        ews.mailbox.remove(items[1])
        return delete_item(request)

    ews.delete_item = another_client_deletes_first
    count, subjects, err = varnok.info_mail_subjects(get_record(ews), None, 0, False, None)
    # The two that this run moved to Deleted Items are gone from the inbox: the host must learn their subjects.
    assert (count, subjects, err) == (3, [f"Meldung id: {n}" for n in range(3)], "")
    assert ews.mailbox == [] and ews.deleted == [items[0], items[2]]


def test_collection_with_a_wrong_password_reads_nothing(varnok, ews):
    items = [ews.deliver(info_mail(1, "ID:1"))]
    count, subjects, err = varnok.info_mail_subjects(get_record(ews, password="falsch"), None, 0, False, None)
    assert (count, subjects) == (-1, [])
    assert err.startswith("GetAllInfoMailSubjects: Fehler:\r\n\r\n") and "401" in err
    assert ews.mailbox == items
    assert_no_secret(ews, err)


def test_an_unverified_certificate_is_a_socket_failure_and_no_request(varnok, pki):
    with FakeEws(pki["rogue_cert"], pki["rogue_key"], USER, "Ews-" + secrets.token_hex(6)) as rogue:
        ok, err = varnok.check_get(get_record(rogue))
        assert ok == 0 and err.startswith("SocketException\r\n")
        count, _, err = varnok.info_mail_subjects(get_record(rogue), None, 0, False, None)
        assert count == -1 and err.startswith("GetAllInfoMailSubjects: Socket Fehler\r\n\r\n: ")
        assert rogue.requests == []


def test_main_job_step_sends_and_checks_through_the_command_line_host(tmp_path):
    script = os.path.join(os.path.dirname(__file__), "..", "..", "..", "scripts", "main-job.d", "40-ews.sh")
    env = dict(os.environ, DEMO_DIR=str(tmp_path), DEMO_USER="demo")
    run = subprocess.run(["bash", script], env=env, capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr
    assert re.search(r"^sent to empfaenger@example\.test: \d+ bytes$", run.stdout, re.MULTILINE), run.stdout
    assert re.search(r"^sent to archiv@example\.test: \d+ bytes$", run.stdout, re.MULTILINE), run.stdout
    assert re.search(r"^Meldung id: 4711$", run.stdout, re.MULTILINE), run.stdout


# -- NTLM -----------------------------------------------------------------------------------------


@pytest.fixture
def ews_ntlm(pki):
    fake = FakeEws(pki["cert"], pki["key"], USER, "Ews-" + secrets.token_hex(6), auth=("NTLM",))
    with fake:
        yield fake


def test_ntlm_mailbox_logs_in_once_and_keeps_the_connection_for_the_whole_run(varnok, ews_ntlm):
    items = [ews_ntlm.deliver(info_mail(n, f"Meldung id: {n}")) for n in range(3)]
    get = get_record(ews_ntlm)
    get.AuthType = 2
    count, subjects, err = varnok.info_mail_subjects(get, None, 0, False, None)
    assert (count, err) == (3, "")
    assert ews_ntlm.deleted == items
    assert ews_ntlm.ntlm_logins == 1


@pytest.mark.parametrize("auth_type, password, expected", [
    (2, None, (1, "")),
    (2, "falsch", 0),
    (0, None, 0),  # Basic where the server takes NTLM only
], ids=["ntlm", "ntlm wrong password", "basic refused"])
def test_ntlm_receive_check(varnok, ews_ntlm, auth_type, password, expected):
    get = get_record(ews_ntlm, password=password)
    get.AuthType = auth_type
    ok, err = varnok.check_get(get)
    if expected == 0:
        assert ok == 0 and "401" in err.split("\r\n")[1]
        assert_no_secret(ews_ntlm, err)
        if auth_type == 2:
            assert "Authorization: NTLM ********" in err
    else:
        assert (ok, err) == expected


def test_send_negotiates_ntlm_when_the_server_offers_only_that(varnok, ews_ntlm):
    ok, err = varnok.send_mail(send_record(ews_ntlm), content(BCC="dora@example.test"))
    assert (ok, err) == (1, "")
    assert [sent["recipients"] for sent in ews_ntlm.outbox] == [["anna@example.test", "dora@example.test"]]
    assert ews_ntlm.ntlm_logins == 1
