"""What arrives at the server when DoSendMail sends a content record: headers, envelope, bodies, attachments."""
import base64
import email.utils
import re

import pytest

from harness.smtp_server import content_record, send_record, silent_server, smtp_server  # noqa: F401

BINARY = bytes(range(256)) * 64 + b"\r\n.\r\n..\n\x00end"


def attachments_of(message):
    # The bytes as sent: a text attachment's get_content() would be its decoded text.
    return [(part.get_filename(), part.get_payload(decode=True)) for part in message.iter_attachments()]


def header_names(message):
    names = [name.lower() for name in message.keys()]
    for part in message.walk():
        names += [name.lower() for name in part.keys()]
    return names


@pytest.fixture
def files(tmp_path):
    (tmp_path / "daten.bin").write_bytes(BINARY)
    (tmp_path / "Bericht über Größe.txt").write_bytes("Inhält\n".encode())
    return tmp_path


def test_composed_mail_arrives_with_every_part(varnok, smtp_server, files):
    server = smtp_server()
    ok, err = varnok.send_mail(send_record(server), content_record(
        From="Jörg Müller <joerg@example.org>", To="Anna Ärger <anna@example.org>; bob@example.org",
        CC="carl@example.org, Dora <dora@example.org>", BCC="geheim@example.org",
        Subject="Grüße aus Köln – Prüfung", TextBody="Zeile eins\nZeile zwei äöü\n", HTMLBody="<p>Grüße</p>",
        HtmlMail=True, Attachments="daten.bin; Bericht über Größe.txt", AttachmentsPath=f"  {files}  "))
    assert (ok, err) == (1, "")
    [received] = server.messages
    assert received.mail_from == "joerg@example.org"
    assert received.rcpt_tos == ["anna@example.org", "bob@example.org", "carl@example.org", "dora@example.org",
                                 "geheim@example.org"]
    assert b"\n" not in received.data.replace(b"\r\n", b"")  # CRLF line ends only
    message = received.message
    assert message["Subject"] == "Grüße aus Köln – Prüfung"
    assert message["From"].addresses[0].display_name == "Jörg Müller"
    assert [a.addr_spec for a in message["To"].addresses] == ["anna@example.org", "bob@example.org"]
    assert message["To"].addresses[0].display_name == "Anna Ärger"
    assert [a.addr_spec for a in message["Cc"].addresses] == ["carl@example.org", "dora@example.org"]
    assert "bcc" not in header_names(message) and b"geheim" not in received.data
    assert message["Date"] is not None and message["Message-ID"] is not None
    body = message.get_body(("plain",))
    assert body.get_content().replace("\r\n", "\n") == "Zeile eins\nZeile zwei äöü\n"
    assert message.get_body(("html",)).get_content().strip() == "<p>Grüße</p>"
    assert message.get_body(("related", "html", "plain")).get_content_type() in ("text/html", "text/plain")
    assert attachments_of(message) == [("daten.bin", BINARY), ("Bericht über Größe.txt", "Inhält\n".encode())]


@pytest.mark.parametrize("wichtigkeit, x_priority, importance", [
    (0, "3 (Normal)", "normal"),
    (1, "5 (Lowest)", "low"),
    (2, "1 (Highest)", "high"),
    (3, None, None),
])
@pytest.mark.parametrize("receipt", [True, False])
def test_importance_and_read_receipt(varnok, smtp_server, wichtigkeit, x_priority, importance, receipt):
    server = smtp_server()
    ok, err = varnok.send_mail(send_record(server), content_record(
        From="Jörg <joerg@example.org>", Wichtigkeit=wichtigkeit, Emfangsbestaetigung=receipt))
    assert (ok, err) == (1, "")
    message = server.messages[0].message
    assert (message["X-Priority"], message["Importance"]) == (x_priority, importance)
    receipt_to = message["Disposition-Notification-To"]
    assert (email.utils.parseaddr(str(receipt_to))[1] if receipt_to else None) == \
        ("joerg@example.org" if receipt else None)


@pytest.mark.parametrize("fields, plain, html", [
    (dict(HtmlMail=True, HTMLBody="<b>fett</b>", TextBody="text"), "text", "<b>fett</b>"),
    (dict(HtmlMail=True, HTMLBody="", TextBody="text"), "text", None),
    (dict(HtmlMail=False, HTMLBody="<b>fett</b>", TextBody="text"), "text", None),
    (dict(TextBody=None), "", None),
])
def test_body_rules(varnok, smtp_server, fields, plain, html):
    server = smtp_server()
    assert varnok.send_mail(send_record(server), content_record(**fields)) == (1, "")
    message = server.messages[0].message
    assert message.get_body(("plain",)).get_content().strip() == plain
    found = message.get_body(("html",))
    assert (found.get_content().strip() if found else None) == html
    assert message.get_content_type() == ("multipart/alternative" if html else "text/plain")


def test_absent_subject_sends_no_subject_header(varnok, smtp_server):
    server = smtp_server()
    assert varnok.send_mail(send_record(server), content_record(Subject=None)) == (1, "")
    assert server.messages[0].message["Subject"] is None


# A reader decodes whatever looks like an encoded word, also inside a word; written as encoded words, such a subject
# shows as it was written. Beyond 64 KiB the subject goes out in pieces, cut between words or inside a long one.
@pytest.mark.parametrize("subject", [
    "=?utf-8?q?Gr=C3=BC=C3=9Fe?=",
    "Hallo =?utf-8?q?x?= Welt",
    "a=?utf-8?q?x?=b",
    "Grüße =?iso-8859-1?q?=E4?=  und\tmehr",
    "Preis =? offen",
    " =?utf-8?q?x?= \t",
    "Größe über Maß " * 6000 + "=?utf-8?q?x?=",
    "Größe über Maß " * 6000,
    "Wort\t " * 20000,
    "x" * 150000 + " Grüße",
    "Ende " + "x" * (64 * 1024 + 40),
    "Grüß " + "ä" * 70000,
], ids=["encoded-word", "among-words", "inside-a-word", "umlauts-blanks-tab", "no-encoded-word", "blanks-around", "long-encoded-word",
        "long-umlauts", "long-blanks-and-tabs", "long-word", "long-word-ending-just-after-a-piece", "long-umlaut-word"])
def test_a_subject_shows_as_it_was_written(varnok, smtp_server, subject):
    server = smtp_server()
    assert varnok.send_mail(send_record(server), content_record(Subject=subject)) == (1, "")
    [received] = server.messages
    assert str(received.message["Subject"]) == subject.strip(" \t")
    assert max(len(line) for line in received.data.split(b"\r\n")) <= 998
    if "=?" in subject:  # every word an encoded word of at most 75 characters, each whole characters
        header = received.data.split(b"\r\n\r\n", 1)[0].replace(b"\r\n ", b" ")
        [field] = [line for line in header.split(b"\r\n") if line.startswith(b"Subject: ")]
        for word in field[len(b"Subject: "):].split(b" "):
            assert re.fullmatch(rb"=\?utf-8\?b\?[A-Za-z0-9+/=]+\?=", word) and len(word) <= 75, word
            base64.b64decode(word[len(b"=?utf-8?b?"):-2]).decode("utf-8")


@pytest.mark.parametrize("attachments, path, expected", [
    pytest.param("{dir}/a.txt;{dir}/b.bin", None, ["a.txt", "b.bin"], id="absolute-names-in-order"),
    pytest.param("a.txt;;fehlt.txt|b.bin;", "{dir}", ["a.txt", "b.bin"], id="empty-and-missing-items-skipped"),
    pytest.param(" fehlt.txt | auch-nicht ", "{dir}", [], id="every-file-missing"),
    pytest.param("", "{dir}/gibt-es-nicht", [], id="missing-directory-without-attachments"),
    pytest.param("a.txt", "  {dir}/  ", ["a.txt"], id="path-trimmed-trailing-separator"),
])
def test_file_attachment_rule(varnok, smtp_server, tmp_path, attachments, path, expected):
    (tmp_path / "a.txt").write_bytes(b"A")
    (tmp_path / "b.bin").write_bytes(b"\x00B")
    server = smtp_server()
    fill = lambda text: text.replace("{dir}", str(tmp_path)) if text is not None else None  # noqa: E731
    ok, err = varnok.send_mail(send_record(server), content_record(Attachments=fill(attachments),
                                                                   AttachmentsPath=fill(path)))
    assert (ok, err) == (1, "")
    contents = {"a.txt": b"A", "b.bin": b"\x00B"}
    assert attachments_of(server.messages[0].message) == [(name, contents[name]) for name in expected]


def test_relative_names_resolve_against_the_current_directory(varnok, smtp_server, tmp_path, monkeypatch):
    (tmp_path / "hier.txt").write_bytes(b"hier")
    monkeypatch.chdir(tmp_path)
    server = smtp_server()
    assert varnok.send_mail(send_record(server), content_record(Attachments="hier.txt")) == (1, "")
    assert attachments_of(server.messages[0].message) == [("hier.txt", b"hier")]


@pytest.mark.parametrize("path, name", [("**notiz.txt", "notiz.txt"), ("  *Liste  ", "Liste"), ("*", None)])
def test_inline_attachment_from_text(varnok, smtp_server, path, name):
    server = smtp_server()
    text = "  Grüße ß € 😀 ok\r\n"
    ok, err = varnok.send_mail(send_record(server), content_record(Attachments=text, AttachmentsPath=path))
    assert (ok, err) == (1, "")
    # One "?" per character outside 7-bit ASCII, whatever its UTF-8 length; the text is not trimmed.
    assert attachments_of(server.messages[0].message) == [(name, b"  Gr??e ? ? ? ok\r\n")]


def test_missing_attachment_directory_fails_before_any_connection(varnok, smtp_server, tmp_path, trace):
    server = smtp_server()
    missing = str(tmp_path / "nirgends")
    ok, err = varnok.send_mail(send_record(server), content_record(Attachments="a.txt", AttachmentsPath=f" {missing} "))
    assert (ok, err) == (0, f"Attachment-Pfad ist angegeben, aber das Verzeichnis: {missing} existiert nicht")
    assert server.greetings == 0 and server.messages == []
    assert not re.search(r"\.cpp:\d+ DoSendMail: ", trace.text())  # no client, no transcript


def test_refused_recipients_are_listed_and_the_others_get_the_mail(varnok, smtp_server):
    server = smtp_server(refuse={"weg@example.org", "fort@example.org"})
    ok, err = varnok.send_mail(send_record(server), content_record(
        To="weg@example.org; da@example.org", CC="fort@example.org"))
    assert (ok, err) == (0, "Folgende email-Empfängeradressen sind ungültig:\r\n\r\n"
                            "(1.) weg@example.org\n(2.) fort@example.org\n")
    [received] = server.messages
    assert received.rcpt_tos == ["da@example.org"]


def test_every_recipient_refused_lists_them_all(varnok, smtp_server):
    server = smtp_server(refuse={"weg@example.org", "fort@example.org"})
    ok, err = varnok.send_mail(send_record(server), content_record(To="weg@example.org", BCC="fort@example.org"))
    assert (ok, err) == (0, "Folgende email-Empfängeradressen sind ungültig:\r\n\r\n"
                            "(1.) weg@example.org\n(2.) fort@example.org\n")
    assert server.messages == []


def test_server_error_after_refused_recipient_replaces_the_list(varnok, smtp_server):
    server = smtp_server(refuse={"weg@example.org"}, fault="reject_data")
    ok, err = varnok.send_mail(send_record(server), content_record(To="weg@example.org; da@example.org"))
    assert (ok, err) == (0, "554 5.6.0 Nachricht abgelehnt")


@pytest.mark.parametrize("field", ["From", "To", "CC", "BCC"])
@pytest.mark.parametrize("breaker", ["\r\n", "\n", "\r"])
def test_address_with_line_break_is_refused_before_connecting(varnok, smtp_server, field, breaker):
    server = smtp_server()
    ok, err = varnok.send_mail(send_record(server), content_record(
        **{field: f"a@example.org{breaker}Bcc: evil@example.org"}))
    assert ok == 0
    assert err.startswith("MailException\r\n") and "Zeilenumbruch" in err
    assert server.greetings == 0 and server.messages == []


def test_a_display_name_with_a_colon_arrives_as_the_name_and_a_group_as_its_members(varnok, smtp_server):
    server = smtp_server()
    ok, err = varnok.send_mail(send_record(server), content_record(
        To='Meier: Vertrieb <m@example.org>; "Schulz: Einkauf" <s@example.org>',
        CC="Team: a@example.org, b@example.org;"))
    assert (ok, err) == (1, "")
    [received] = server.messages
    assert received.rcpt_tos == ["m@example.org", "s@example.org", "a@example.org", "b@example.org"]
    message = received.message
    assert [(a.display_name, a.addr_spec) for a in message["To"].addresses] == [
        ("Meier: Vertrieb", "m@example.org"), ("Schulz: Einkauf", "s@example.org")]
    assert [a.addr_spec for a in message["Cc"].addresses] == ["a@example.org", "b@example.org"]


# What GMime would drop beside an address: the list is refused with the entry, and nothing is sent.
@pytest.mark.parametrize("entry", [
    "<b@example.org> NOTIFY=SUCCESS ORCPT=rfc822", "<b@example.org> x y", "b@example.org .",
    "Meier: Vertrieb b@example.org"])
def test_text_beside_an_address_refuses_the_list_before_connecting(varnok, smtp_server, entry):
    server = smtp_server()
    ok, err = varnok.send_mail(send_record(server), content_record(To=f"a@example.org; {entry}; c@example.org"))
    assert ok == 0
    assert err.split("\r\n")[:2] == ["MailException", f"Die E-Mail-Adresse ist ungültig und wird abgelehnt: {entry}"]
    assert server.greetings == 0 and server.messages == []


def test_line_breaks_in_subject_and_attachment_names_start_no_header(varnok, smtp_server, tmp_path):
    evil_file = "bericht\r\nX-Injected: datei.txt"
    (tmp_path / evil_file).write_bytes(b"datei")
    server = smtp_server()
    for fields in (dict(Subject="Hallo\r\nX-Injected: betreff\r\n\r\nRCPT TO:<evil@example.org>",
                        Attachments=evil_file, AttachmentsPath=str(tmp_path)),
                   # beyond the first piece of a long subject
                   dict(Subject="Wort " * 13108 + "\r\nX-Injected: lang\r\n" + "Wort " * 10),
                   dict(Attachments="text", AttachmentsPath="*inline\r\nX-Injected: inline")):
        assert varnok.send_mail(send_record(server), content_record(**fields)) == (1, "")
    for received in server.messages:
        assert received.rcpt_tos == ["empfaenger@example.org"]
        assert "x-injected" not in header_names(received.message)
    first, _, second = (r.message for r in server.messages)
    assert first["Subject"].startswith("Hallo") and "X-Injected: betreff" in first["Subject"]
    [(name, content)] = attachments_of(first)
    assert "X-Injected" in name and content == b"datei"
    [(name, content)] = attachments_of(second)
    assert "X-Injected" in name and content == b"text"
