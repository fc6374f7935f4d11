"""A mail to some hundred recipients: every one on the envelope, and the To and Cc headers, folded as they
grow, read back by Python's parser name for name."""
from harness.smtp_server import content_record, send_record, smtp_server  # noqa: F401

NAMES = ["", "Anna Ärger", "Müller, Hans", "Zoë O'Brien", "Lange Liste " + "sehr " * 20 + "lang", "日本語",
         "Bert"]


def recipients(prefix, count):
    """(display name, address) pairs with names that need quoting, encoding or folding."""
    return [(NAMES[i % len(NAMES)], f"{prefix}.{i}@example{i % 5}.org") for i in range(count)]


def host_list(pairs):
    return "; ".join(f'"{name}" <{address}>' if name else address for name, address in pairs)


def test_hundreds_of_recipients_all_arrive_with_their_names(varnok, smtp_server):
    to, cc, bcc = recipients("an", 300), recipients("kopie", 100), recipients("blind", 60)
    server = smtp_server()
    ok, err = varnok.send_mail(send_record(server), content_record(
        From="absender@example.org", To=host_list(to), CC=host_list(cc), BCC=host_list(bcc),
        Subject="Rundschreiben", TextBody="Hallo"))
    assert (ok, err) == (1, "")
    [received] = server.messages
    assert received.rcpt_tos == [address for _, address in to + cc + bcc]

    header, _, _ = received.data.partition(b"\r\n\r\n")
    assert max(len(line) for line in header.split(b"\r\n")) <= 998
    message = received.message
    assert [(a.display_name, a.addr_spec) for a in message["To"].addresses] == to
    assert [(a.display_name, a.addr_spec) for a in message["Cc"].addresses] == cc
    assert message["Bcc"] is None and b"blind." not in received.data
