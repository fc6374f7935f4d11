"""The collection's ReadSubject and DeleteMail switches, which the export always sets, driven through a small
probe library that calls the operation itself, against a real Dovecot."""
import ctypes
import os

import pytest

from harness.dovecot import dovecot, mailbox  # noqa: F401  (fixtures)
from harness.host import MailServerParamsGet, make_record
from harness.mailbox_seed import INFO_TABLE, remaining, seed

PROTOCOLS = {"pop3": 0, "imap4": 1}
# The process's own free: the one a preloaded sanitizer runtime replaces.
libc = ctypes.CDLL(None)
libc.free.argtypes = [ctypes.c_void_p]


@pytest.fixture(scope="module")
def probe():
    lib = ctypes.CDLL(os.path.join(os.environ["VARNOK_BUILD_DIR"], "tests", "varnok", "probe", "libvarnok_operation_probe.so"))
    lib.ProbeGetAllInfoMailSubjects.argtypes = [ctypes.POINTER(MailServerParamsGet), ctypes.c_int32, ctypes.c_int32,
                                                ctypes.c_int32, ctypes.POINTER(ctypes.c_void_p),
                                                ctypes.POINTER(ctypes.c_void_p)]
    lib.ProbeGetAllInfoMailSubjects.restype = ctypes.c_int32

    def run(get, max_mails, read_subject, delete_mail):
        array, err = ctypes.c_void_p(), ctypes.c_void_p()
        count = lib.ProbeGetAllInfoMailSubjects(ctypes.byref(get), max_mails, int(read_subject), int(delete_mail),
                                                ctypes.byref(array), ctypes.byref(err))
        subjects = []
        if array.value:
            elements = ctypes.cast(array.value, ctypes.POINTER(ctypes.c_void_p))
            for i in range(max(count, 0)):
                subjects.append(ctypes.string_at(elements[i]).decode("utf-8"))
                libc.free(elements[i])
            libc.free(array.value)
        text = ctypes.string_at(err.value).decode("utf-8")
        libc.free(err.value)
        return count, subjects, text

    return run


@pytest.mark.parametrize("protocol", list(PROTOCOLS))
@pytest.mark.parametrize("read_subject, delete_mail, limit, kept", [
    pytest.param(False, True, 0, [], id="no-subjects-delete-all"),
    pytest.param(False, True, 2, [2, 3, 4], id="no-subjects-delete-first-two"),
    pytest.param(True, False, 0, [0, 1, 2, 3, 4], id="subjects-keep-all"),
    pytest.param(False, False, 0, [0, 1, 2, 3, 4], id="neither"),
])
def test_switches(probe, dovecot, mailbox, protocol, read_subject, delete_mail, limit, kept):
    box = mailbox
    seeded = seed(box, INFO_TABLE[:5])
    get = make_record(MailServerParamsGet, Server="127.0.0.1", User=box.name, Password=box.password,
                      Port=dovecot.pop3 if protocol == "pop3" else dovecot.imap, Protocol=PROTOCOLS[protocol])

    count, subjects, err = probe(get, limit, read_subject, delete_mail)

    expected = [s.subject.decoded for s in seeded if s.subject.info_mail] if read_subject else []
    assert (count, subjects, err) == (len(expected), expected, "")
    assert remaining(box) == kept
