"""Attachments are opened one at a time, as they are written: a mail with more attachment entries than the
process may open files goes out whole, each attachment in its place."""
import email
import email.policy
import json
import os
import subprocess
import sys

import pytest

from harness.smtp_server import content_record, send_record, smtp_server  # noqa: F401 (fixture)

# Far below the entries of the mail, far above what the process itself holds open.
OPEN_FILES = 64
ENTRIES = 1000

CHILD = r"""
import json, os, resource, sys
sys.path.insert(0, os.getcwd())
resource.setrlimit(resource.RLIMIT_NOFILE, (int(sys.argv[2]), int(sys.argv[2])))
from harness.host import Varnok, MailServerParamsSend, MailContentInfo, make_record
request = json.loads(sys.argv[1])
ok, err = Varnok().send_mail(
    make_record(MailServerParamsSend, Server="127.0.0.1", Port=request["port"]),
    make_record(MailContentInfo, From="absender@example.org", To="empfaenger@example.org", Subject="Viele",
                TextBody="Hallo", Attachments=request["attachments"], AttachmentsPath=request["path"]))
print(json.dumps([ok, err]))
"""


def send_in_child(port, attachments, path, open_files=OPEN_FILES):
    done = subprocess.run([sys.executable, "-c", CHILD, json.dumps(dict(port=port, attachments=attachments,
                                                                         path=str(path))), str(open_files)],
                          capture_output=True, text=True, timeout=300,
                          cwd=os.path.dirname(os.path.abspath(__file__)))
    assert done.returncode == 0, done.stderr
    return tuple(json.loads(done.stdout.splitlines()[-1]))


def test_more_attachments_than_open_files_go_out_one_file_at_a_time(smtp_server, tmp_path):
    names = [f"anhang-{n}.txt" for n in range(ENTRIES)]
    for number, name in enumerate(names):
        (tmp_path / name).write_text(f"Anhang {number}\n")
    server = smtp_server()
    assert send_in_child(server.port, ";".join(names), tmp_path) == (1, "")
    [received] = server.messages
    message = email.message_from_bytes(received.data, policy=email.policy.default)
    parts = [part for part in message.iter_attachments()]
    assert [part.get_filename() for part in parts] == names
    assert [part.get_content() for part in parts] == [f"Anhang {n}\n" for n in range(ENTRIES)]


# Each kind: the file name, its content, and the type (with the charset of text) it must arrive with. The type
# comes from the name where that says enough, from the content where it does not.
PDF = b"%PDF-1.4\n1 0 obj\n<<>>\nendobj\n"
KINDS = [
    ("bericht-{}.pdf", lambda n: os.urandom(10240), "application/pdf", None),
    ("notiz-{}.txt", lambda n: f"Grüße {n}\n".encode() * 900, "text/plain", "utf-8"),
    ("alt-{}.txt", lambda n: f"Gr\xfc\xdfe {n}\n".encode("latin-1") * 1000, "text/plain", "windows-1252"),
    ("daten-{}.bin", lambda n: os.urandom(10240), "application/octet-stream", None),
    ("ohne-endung-{}", lambda n: PDF + os.urandom(10240), "application/pdf", None),
    ("bild-{}.png", lambda n: os.urandom(10240), "image/png", None),
    ("Grüße über Größe {}.txt", lambda n: b"plain\n" * 1700, "text/plain", "utf-8"),
    ("{}-" + "ein-sehr-langer-name-" * 10 + ".pdf", lambda n: os.urandom(10240), "application/pdf", None),
]


@pytest.mark.parametrize("count", [len(KINDS), 20 * len(KINDS)])  # written whole first, and while it is sent
def test_every_file_arrives_in_its_place_with_its_type(varnok, smtp_server, tmp_path, count):
    expected = []
    for number in range(count):
        pattern, content, content_type, charset = KINDS[number % len(KINDS)]
        name = pattern.format(number)
        (tmp_path / name).write_bytes(content(number))
        expected.append((name, (tmp_path / name).read_bytes(), content_type, charset))
    server = smtp_server()
    ok, err = varnok.send_mail(send_record(server), content_record(
        Attachments=";".join(name for name, *_ in expected), AttachmentsPath=str(tmp_path)))
    assert (ok, err) == (1, "")
    [received] = server.messages
    got = [(part.get_filename(), part.get_payload(decode=True), part.get_content_type(),
            part.get_content_charset()) for part in received.message.iter_attachments()]
    assert got == expected
