"""The envelope and the data as the client sends them itself: a pipelined envelope gets the same refusals as one
command at a time, 100,000 recipients go out, and lines that start with a dot arrive as they were written."""
import pytest

from harness.smtp_server import content_record, send_record, smtp_server  # noqa: F401

LIST_HEAD = "Folgende email-Empfängeradressen sind ungültig:\r\n\r\n"


@pytest.mark.parametrize("pipelining", [False, True], ids=["one-by-one", "pipelined"])
def test_a_pipelined_envelope_gets_the_same_refusals_as_one_command_at_a_time(varnok, smtp_server, pipelining):
    # More recipients than one window of pipelined commands, refused at its start, middle and end.
    addresses = [f"an.{i}@example.org" for i in range(1300)]
    refused = [addresses[0], addresses[511], addresses[512], addresses[1299]]
    server = smtp_server(refuse=refused, pipelining=pipelining)
    ok, err = varnok.send_mail(send_record(server), content_record(To="; ".join(addresses)))
    assert (ok, err) == (0, LIST_HEAD + "".join(f"({n}.) {a}\n" for n, a in enumerate(refused, 1)))
    [received] = server.messages
    assert received.rcpt_tos == [a for a in addresses if a not in refused]


@pytest.mark.parametrize("pipelining", [False, True], ids=["one-by-one", "pipelined"])
def test_a_hundred_thousand_recipients_are_sent(varnok, smtp_server, pipelining):
    # libcurl counted every RCPT reply of one transfer against its 300 KiB bound on response lines and ended the
    # send with "Too large response headers"; each reply is bounded on its own now.
    addresses = [f"e{i}@example.org" for i in range(100_000)]
    server = smtp_server(pipelining=pipelining)
    ok, err = varnok.send_mail(send_record(server), content_record(To="; ".join(addresses), Subject="Rundschreiben"))
    assert (ok, err) == (1, "")
    [received] = server.messages
    assert received.rcpt_tos == addresses


def test_lines_that_start_with_a_dot_arrive_as_they_were_written(varnok, smtp_server, tmp_path):
    text = ".erste Zeile\r\nZeile\r\n.\r\n..zwei Punkte\r\n. Punkt und Leerzeichen\r\nEnde ohne Zeilenende."
    html = "<p>\r\n.punkt</p>\r\n.\r\n"
    inline = ".Inhalt\r\n.\r\nmehr"
    server = smtp_server(pipelining=True)
    ok, err = varnok.send_mail(send_record(server), content_record(
        TextBody=text, HTMLBody=html, HtmlMail=True))
    assert (ok, err) == (1, "")
    ok, err = varnok.send_mail(send_record(server), content_record(
        TextBody="x", AttachmentsPath="*punkte.txt", Attachments=inline))
    assert (ok, err) == (1, "")
    first, second = server.messages
    message = first.message
    assert message.get_body(("plain",)).get_content().replace("\r\n", "\n") == text.replace("\r\n", "\n")
    assert message.get_body(("html",)).get_content().replace("\r\n", "\n") == html.replace("\r\n", "\n")
    [part] = second.message.iter_attachments()
    assert part.get_payload(decode=True) == inline.encode()
