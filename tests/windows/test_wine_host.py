"""varnok.dll as a Windows host uses it, under Wine: records with strings in the ANSI code page (1252 here),
stdcall exports taken by name, every returned block freed with CoTaskMemFree. The servers are the harness's
real ones on loopback; what they received, parsed by Python's email package, is the evidence."""
import email
import email.policy
import os
import socket
import threading

import pytest

from harness.dovecot import dovecot, mailbox  # noqa: F401  (fixtures)
from harness.fake_ews import FakeEws
from harness.mailbox_seed import ENCODED, INFO_TABLE, remaining, seed
from harness.smtp_server import smtp_server  # noqa: F401  (fixture)

from conftest import windows_path

SSL_LABEL = "Verschlüsselte Verbindung: ".encode("cp1252")
ATTACHMENT = "Grüße an Jörg.txt"
ATTACHMENT_BYTES = bytes(range(256)) + "Grüße\r\n".encode("cp1252")


def smtp_fields(server, mode, **more):
    # On a free port UseSSL means STARTTLS, required; on 465 implicit TLS.
    fields = dict(Send_Server="127.0.0.1", Send_Port=server.port, Send_UseSSL=mode in ("starttls", "tls"))
    fields.update(more)
    return fields


@pytest.mark.parametrize("mode", ["plain", "starttls", "tls"])
def test_send_in_windows_1252_arrives_as_written(host, smtp_server, tmp_path, mode):
    try:
        server = smtp_server(mode=mode, **({"port": 465} if mode == "tls" else {}))
    except (OSError, RuntimeError) as e:
        pytest.skip(f"port 465 not available here: {e}")
    folder = tmp_path / "Anhänge"
    folder.mkdir()
    (folder / ATTACHMENT).write_bytes(ATTACHMENT_BYTES)

    done = host.run("send", **smtp_fields(server, mode), Mail_From="Jörg Müller <joerg@example.org>",
                    Mail_To="anna@example.org", Mail_CC="carl@example.org", Mail_BCC="geheim@example.org",
                    Mail_Subject="Grüße aus Köln", Mail_TextBody="Grüße\r\nÄrger über Maße\r\n",
                    Mail_Attachments=ATTACHMENT, Mail_AttachmentsPath=windows_path(folder))

    assert (done.result, done.error) == (1, b"")
    [received] = server.messages
    assert received.rcpt_tos == ["anna@example.org", "carl@example.org", "geheim@example.org"]
    message = received.message
    assert message["Subject"] == "Grüße aus Köln"
    assert message["From"].addresses[0].display_name == "Jörg Müller"
    assert message.get_body(("plain",)).get_content().replace("\r\n", "\n") == "Grüße\nÄrger über Maße\n"
    assert [(part.get_filename(), part.get_payload(decode=True)) for part in message.iter_attachments()] == \
        [(ATTACHMENT, ATTACHMENT_BYTES)]
    names = [name.lower() for part in message.walk() for name in part.keys()]
    assert "bcc" not in names and b"geheim" not in received.data


@pytest.mark.parametrize("password, ok", [("geheim-Passwört", True), ("falsch-Passwört", False)])
def test_send_check_answers_in_windows_1252_without_the_password(host, smtp_server, password, ok):
    server = smtp_server(mode="starttls", user="jörg", password="geheim-Passwört")
    done = host.run("check-send", **smtp_fields(server, "starttls"), Send_User="jörg", Send_Password=password,
                    Send_UseAuthentication=True)
    assert done.result == int(ok)
    if ok:
        assert done.error == b""
        return
    assert SSL_LABEL + b"True" in done.error
    assert b"\xc3" not in done.error  # no UTF-8 left over
    assert password.encode("cp1252") not in done.error and password.encode() not in done.error
    assert done.error.startswith(b"535 ") and b"\r\nBenutzer: j\xf6rg\r\n" in done.error


@pytest.mark.parametrize("protocol, port_of", [(0, "pop3"), (1, "imap")])
@pytest.mark.parametrize("use_ssl", [False, True])
@pytest.mark.parametrize("right", [True, False])
def test_receive_check_answers_in_windows_1252_without_the_password(host, dovecot, mailbox, protocol, port_of,
                                                                    use_ssl, right):
    password = mailbox.password if right else "falsch-Kennwört"
    # With UseSSL on the plain port: STARTTLS, the server's certificate verified against SSL_CERT_FILE.
    done = host.run("check-get", Get_Server="127.0.0.1", Get_User=mailbox.name, Get_Password=password,
                    Get_Port=getattr(dovecot, port_of), Get_Protocol=protocol, Get_UseSSL=use_ssl)
    assert done.result == int(right)
    if right:
        assert done.error == b""
        return
    assert SSL_LABEL + str(use_ssl).encode() in done.error
    assert "Verschlüsselungstyp: PLAIN" in done.text
    assert password.encode("cp1252") not in done.error and password.encode() not in done.error


@pytest.mark.parametrize("protocol, port_of", [(0, "pop3"), (1, "imap")])
def test_collection_forwards_info_mails_and_deletes_every_message(host, dovecot, mailbox, smtp_server, protocol,
                                                                 port_of):
    forward = smtp_server()
    seeded = seed(mailbox, [INFO_TABLE[0], ENCODED[0], INFO_TABLE[5], ENCODED[1], ENCODED[2], INFO_TABLE[11]])
    infos = [s for s in seeded if s.subject.info_mail]

    done = host.run("collect", Get_Server="127.0.0.1", Get_User=mailbox.name, Get_Password=mailbox.password,
                    Get_Port=getattr(dovecot, port_of), Get_Protocol=protocol, Send_Server="127.0.0.1",
                    Send_Port=forward.port, Max=0, Forward=1, ForwardTo="weiter@example.test")

    # "Bericht über", "Grüße", "€ Rechnung": Windows-1252 each.
    assert (done.result, done.subjects, done.error) == (len(infos), [s.subject.decoded for s in infos], b"")
    assert [m.data for m in forward.messages] == [s.raw for s in infos]
    assert all(m.rcpt_tos == ["weiter@example.test"] for m in forward.messages)
    assert remaining(mailbox) == []


def test_threads_send_at_once_and_every_mail_arrives(host, smtp_server):
    server = smtp_server()
    results = host.run("send", threads=8, Send_Server="127.0.0.1", Send_Port=server.port,
                       Mail_From="absender@example.org", Mail_To="anna@example.org", Mail_Subject="Grüße",
                       Mail_TextBody="Maße")
    assert [(r.result, r.error) for r in results] == [(1, b"")] * 8
    assert [(m.message["Subject"], m.message.get_content().strip()) for m in server.messages] == \
        [("Grüße", "Maße")] * 8


def test_trace_goes_to_local_app_data_and_holds_no_password(host, smtp_server):
    server = smtp_server(user="jörg", password="geheim-Passwört")
    trace = os.path.join(host.local_app_data, "Varnok", "trace.log")
    before = os.path.getsize(trace) if os.path.exists(trace) else 0
    for _ in range(2):  # the host ends each time, the trace's writer thread with it
        done = host.run("check-send", env={"TOLV_TRACE": "1"}, Send_Server="127.0.0.1", Send_Port=server.port,
                        Send_User="jörg", Send_Password="geheim-Passwört", Send_UseAuthentication=True)
        assert (done.result, done.error) == (1, b"")
    with open(trace, "rb") as f:
        f.seek(before)
        written = f.read().decode("utf-8")
    assert written.count("Trace gestartet") == 2
    assert written.count("CheckConnectSend [Eingabe]: Server: 127.0.0.1") == 2
    assert "Benutzer: jörg" in written and "geheim" not in written


@pytest.fixture
def refusing_server():
    """Greets every connection with a refusal in UTF-8 that Windows-1252 only partly holds."""
    listener = socket.create_server(("127.0.0.1", 0))
    listener.settimeout(30)

    def serve():
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        with connection:
            connection.sendall("554 Zugang für Łódź gesperrt – ⛔\r\n".encode())
            connection.settimeout(10)
            try:
                while connection.recv(1024):
                    pass
            except OSError:
                pass

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    yield listener.getsockname()[1]
    listener.close()
    thread.join(30)


def test_characters_the_code_page_lacks_become_question_marks_not_look_alikes(host, refusing_server):
    done = host.run("check-send", Send_Server="127.0.0.1", Send_Port=refusing_server)
    assert done.result == 0
    # "ü" and "–" are in Windows-1252; "Ł", "ź" and "⛔" are not, and no best fit turns them into "L" or "z".
    assert "Zugang für ?ód? gesperrt – ?".encode("cp1252") in done.error, done.error


def test_ews_send_reads_a_large_attachment_twice_intact(host, pki, tmp_path):
    # The server's challenge makes the mail go out twice: it is written once to a temporary file and read
    # back at offsets while it is still being written.
    payload = os.urandom(3 * 1024 * 1024)
    (tmp_path / ATTACHMENT).write_bytes(payload)
    with FakeEws(pki["cert"], pki["key"], "ews-nutzer", "Ews-Kennwört") as ews:
        done = host.run("send", Send_Server=ews.url, Send_Port=777, Send_User="ews-nutzer",
                        Send_Password="Ews-Kennwört", Send_UseSSL=True, Send_UseAuthentication=True,
                        Mail_From="absender@example.test", Mail_To="anna@example.test", Mail_Subject="Grüße",
                        Mail_TextBody="Maße", Mail_Attachments=ATTACHMENT,
                        Mail_AttachmentsPath=windows_path(tmp_path))
        assert (done.result, done.error) == (1, b"")
        [sent] = ews.outbox
    message = email.message_from_bytes(sent["mime"], policy=email.policy.default)
    assert message["Subject"] == "Grüße"
    assert [(p.get_filename(), p.get_payload(decode=True)) for p in message.iter_attachments()] == \
        [(ATTACHMENT, payload)]
