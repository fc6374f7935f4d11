"""An attachment's base64 body is Python's base64 of its bytes in lines of 76 characters, every length of file
(each length mod 3, each place in a line, a line's end and one past it) and a large file alike."""
import base64
import os

from harness.smtp_server import content_record, send_record, smtp_server  # noqa: F401 (fixture)

LINE_BYTES = 57  # the bytes of one line of 76 characters


def test_every_length_arrives_as_pythons_base64(varnok, smtp_server, tmp_path):
    sizes = list(range(0, 3 * LINE_BYTES + 4)) + [100_003, 1_000_000]
    contents = {}
    for size in sizes:
        name = f"laenge-{size}.bin"
        contents[name] = os.urandom(size)
        (tmp_path / name).write_bytes(contents[name])
    server = smtp_server()
    ok, err = varnok.send_mail(send_record(server), content_record(Attachments=";".join(contents),
                                                                   AttachmentsPath=str(tmp_path)))
    assert (ok, err) == (1, "")
    [received] = server.messages
    parts = list(received.message.iter_attachments())
    assert [part.get_filename() for part in parts] == list(contents)
    for part in parts:
        data = contents[part.get_filename()]
        assert part["Content-Transfer-Encoding"] == "base64"
        body = part.get_payload(decode=False).replace("\r\n", "\n")
        assert body == base64.encodebytes(data).decode(), part.get_filename()
        assert part.get_payload(decode=True) == data, part.get_filename()
