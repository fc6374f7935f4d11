"""Fields of many megabytes from the host: a subject of 20 MB goes out whole, encoded and folded, in memory a few
times its size; an attachment name of 100 MB is refused with a short German text instead of running the process
out of memory."""
import json
import os
import re
import subprocess
import sys

import pytest

from harness.smtp_server import smtp_server  # noqa: F401 (fixture)

MEGABYTE = 1024 * 1024

CHILD = r"""
import json, os, sys
sys.path.insert(0, os.getcwd())


def peak_mib():
    # This process's own peak: ru_maxrss starts from the parent's peak at the fork.
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:")) / 1024


from harness.host import Varnok, MailServerParamsSend, MailContentInfo, make_record
request = json.loads(sys.argv[1])
size = request["size"]
unit = request["unit"]
if request.get("whole_units"):
    # One block of the size and nothing beside it: the peak before the call is no higher than the text's.
    text = unit.encode() * (size // len(unit.encode()))
else:
    text = (unit * (size // len(unit) + 1))[:size]
fields = dict(From="absender@example.org", To="empfaenger@example.org", TextBody="Hallo", Subject="Kurz")
if request["field"] == "Subject":
    fields["Subject"] = text
else:
    fields.update(AttachmentsPath="*" + text, Attachments="Inhalt")
record = make_record(MailContentInfo, **fields)
varnok = Varnok()
server = make_record(MailServerParamsSend, Server="127.0.0.1", Port=request["port"])
# Once small first: what loading and setting up the libraries takes is no part of the measure.
varnok.send_mail(server, make_record(MailContentInfo, From="absender@example.org", To="empfaenger@example.org",
                                     TextBody="Hallo", Subject="Kurz"))
before = peak_mib()
ok, err = varnok.send_mail(make_record(MailServerParamsSend, Server="127.0.0.1", Port=request["port"]), record)
growth = peak_mib() - before
print(json.dumps([ok, err, growth]))
"""


def send_in_child(port, field, size, unit, whole_units=False):
    request = json.dumps(dict(port=port, field=field, size=size, unit=unit, whole_units=whole_units))
    done = subprocess.run([sys.executable, "-c", CHILD, request], capture_output=True, text=True, timeout=300,
                          cwd=os.path.dirname(os.path.abspath(__file__)))
    assert done.returncode == 0, done.stderr
    return tuple(json.loads(done.stdout.splitlines()[-1]))


# The sanitizers keep freed blocks for a while: what the process peaks at then says nothing about the writer.
SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")


UNITS = pytest.mark.parametrize("unit", ["Wort ", "Größe über Maß ", "x"], ids=["ascii-words", "umlauts", "one-word"])


@UNITS
def test_a_long_subject_is_encoded_and_folded_so_that_a_parser_reads_it_back(smtp_server, unit):
    server = smtp_server()
    size = 20 * 1024  # Python's header parser takes minutes for megabytes
    assert send_in_child(server.port, "Subject", size, unit)[:2] == (1, "")
    _, received = server.messages  # the first is the small one before
    assert str(received.message["Subject"]) == (unit * (size // len(unit) + 1))[:size].strip()
    assert max(len(line) for line in received.data.split(b"\r\n")) <= 998


def test_a_twenty_megabyte_subject_arrives_whole_in_memory_a_few_times_its_size(smtp_server):
    server = smtp_server()
    size = 20 * MEGABYTE
    ok, err, growth_mib = send_in_child(server.port, "Subject", size, "x")
    assert (ok, err) == (1, "")
    _, received = server.messages  # the first is the small one before
    assert max(len(line) for line in received.data.split(b"\r\n")) <= 998
    # Python's header decoder takes hours for this many words: each must be an encoded word of x, all of them
    # together the subject.
    header = received.data.split(b"\r\n\r\n", 1)[0].replace(b"\r\n ", b" ")
    [subject] = [line for line in header.split(b"\r\n") if line.startswith(b"Subject: ")]
    words = subject[len(b"Subject: "):].split(b" ")
    assert all(re.fullmatch(rb"=\?us-ascii\?[qQ]\?x+\?=", word) for word in words)
    assert sum(len(word) - len(b"=?us-ascii?Q??=") for word in words) == size
    if not SANITIZED:
        assert growth_mib < 6 * size / MEGABYTE, growth_mib  # 15 times its size before


# Encoded piece by piece as it goes out: the subject is held no more than by the host's record, the mail and the
# writer (it took 5.2 times its size encoded whole).
@UNITS
def test_a_hundred_megabyte_subject_goes_out_in_memory_less_than_four_times_its_size(smtp_server, unit):
    server = smtp_server()
    size = (10 if SANITIZED else 100) * MEGABYTE
    ok, err, growth_mib = send_in_child(server.port, "Subject", size, unit, whole_units=True)
    assert (ok, err) == (1, "")
    _, received = server.messages  # the first is the small one before
    header = received.data.split(b"\r\n\r\n", 1)[0]
    assert max(len(line) for line in header.split(b"\r\n")) <= 998
    assert len(header) > size
    if not SANITIZED:
        assert growth_mib < 4 * size / MEGABYTE, growth_mib


def test_a_hundred_megabyte_attachment_name_is_refused_with_a_german_text(smtp_server):
    server = smtp_server()
    ok, err, growth_mib = send_in_child(server.port, "AttachmentsPath", 100 * MEGABYTE, "n")
    lines = err.split("\r\n")
    assert ok == 0 and lines[0] == "MailException"
    assert lines[1].startswith("Der Name des Anhangs ist länger als 1024 Bytes und wird abgelehnt: nnnn")
    assert "bad_alloc" not in err and len(err) < 1000
    assert server.greetings == 1  # the small one before
    if not SANITIZED:
        assert growth_mib < 8 * 100, growth_mib
