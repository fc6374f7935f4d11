"""Calls the Varnok exports through ctypes exactly as a host does: packed records, ANSI (here UTF-8)
strings, BOOLs, and every returned block released with free()."""
import ctypes
import os

# The process's own free(), as the library's malloc() resolves it: under a preloaded sanitizer runtime
# that is the sanitizer's, which libc's own entry point would not be.
_libc = ctypes.CDLL(None)
_libc.free.argtypes = [ctypes.c_void_p]
_libc.free.restype = None


def _bytes(value):
    if value is None:
        return None
    return value.encode("utf-8") if isinstance(value, str) else value


class MailServerParamsGet(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("Server", ctypes.c_char_p), ("User", ctypes.c_char_p), ("Password", ctypes.c_char_p),
                ("Port", ctypes.c_int32), ("Protocol", ctypes.c_int32), ("UseSSL", ctypes.c_int32),
                ("AuthType", ctypes.c_int32)]


class MailServerParamsSend(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("Server", ctypes.c_char_p), ("User", ctypes.c_char_p), ("Password", ctypes.c_char_p),
                ("Port", ctypes.c_int32), ("UseSSL", ctypes.c_int32), ("UseAuthentication", ctypes.c_int32)]


class MailServerParamsSendEx(ctypes.Structure):
    """The send record with the login's kind, for the exports named ...Ex."""
    _pack_ = 1
    _fields_ = MailServerParamsSend._fields_ + [("AuthType", ctypes.c_int32)]


class MailContentInfo(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("From", ctypes.c_char_p), ("To", ctypes.c_char_p), ("CC", ctypes.c_char_p),
                ("BCC", ctypes.c_char_p), ("Subject", ctypes.c_char_p), ("Attachments", ctypes.c_char_p),
                ("AttachmentsPath", ctypes.c_char_p), ("TextBody", ctypes.c_char_p), ("HTMLBody", ctypes.c_char_p),
                ("Emfangsbestaetigung", ctypes.c_int32), ("Wichtigkeit", ctypes.c_int32), ("HtmlMail", ctypes.c_int32)]


def make_record(cls, **fields):
    """A record whose string fields not named stay null (absent)."""
    record = cls()
    for name, value in fields.items():
        if isinstance(value, bool):
            value = int(value)
        setattr(record, name, _bytes(value) if isinstance(value, (str, bytes)) or value is None else value)
    return record



def failed_check_sections(text):
    """A failed check's text as (reason, parameter lines, conversation)."""
    reason, _, rest = text.partition("\r\n\r\nAktuelle Parameter:\r\n")
    summary, _, conversation = rest.partition("\r\n\r\nKommunikation:\r\n")
    return reason, summary.split("\r\n"), conversation


def _take_string(pointer):
    """Copies a returned task-memory string and releases it; None for a null pointer."""
    if not pointer:
        return None
    text = ctypes.string_at(pointer).decode("utf-8")
    _libc.free(pointer)
    return text


class Varnok:
    def __init__(self, path=None):
        self.lib = ctypes.CDLL(path or os.environ["VARNOK_LIBRARY"])
        c_str_out = ctypes.POINTER(ctypes.c_void_p)
        self.lib.SendMail.argtypes = [ctypes.POINTER(MailServerParamsSend), ctypes.POINTER(MailContentInfo), c_str_out]
        self.lib.SendMail.restype = ctypes.c_int32
        self.lib.CheckMailServerConnectionGet.argtypes = [ctypes.POINTER(MailServerParamsGet), c_str_out]
        self.lib.CheckMailServerConnectionGet.restype = ctypes.c_int32
        self.lib.CheckMailServerConnectionSend.argtypes = [ctypes.POINTER(MailServerParamsSend), c_str_out]
        self.lib.CheckMailServerConnectionSend.restype = ctypes.c_int32
        self.lib.GetAllInfoMailSubjects.argtypes = [
            ctypes.POINTER(MailServerParamsGet), ctypes.POINTER(MailServerParamsSend), ctypes.c_int32, ctypes.c_int32,
            ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p), c_str_out]
        self.lib.GetAllInfoMailSubjects.restype = ctypes.c_int32
        # The ...Ex exports take the send record with AuthType; a record of that type goes to them.
        self.lib.SendMailEx.argtypes = [ctypes.POINTER(MailServerParamsSendEx), ctypes.POINTER(MailContentInfo),
                                        c_str_out]
        self.lib.SendMailEx.restype = ctypes.c_int32
        self.lib.CheckMailServerConnectionSendEx.argtypes = [ctypes.POINTER(MailServerParamsSendEx), c_str_out]
        self.lib.CheckMailServerConnectionSendEx.restype = ctypes.c_int32
        self.lib.GetAllInfoMailSubjectsEx.argtypes = [
            ctypes.POINTER(MailServerParamsGet), ctypes.POINTER(MailServerParamsSendEx), ctypes.c_int32,
            ctypes.c_int32, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p), c_str_out]
        self.lib.GetAllInfoMailSubjectsEx.restype = ctypes.c_int32

    def _export(self, name, send):
        return getattr(self.lib, name + ("Ex" if isinstance(send, MailServerParamsSendEx) else ""))

    @staticmethod
    def _ref(record):
        return ctypes.byref(record) if record is not None else None

    def send_mail(self, server, content):
        err = ctypes.c_void_p()
        ok = self._export("SendMail", server)(self._ref(server), self._ref(content), ctypes.byref(err))
        return ok, _take_string(err.value)

    def check_get(self, server):
        err = ctypes.c_void_p()
        ok = self.lib.CheckMailServerConnectionGet(self._ref(server), ctypes.byref(err))
        return ok, _take_string(err.value)

    def check_send(self, server):
        err = ctypes.c_void_p()
        ok = self._export("CheckMailServerConnectionSend", server)(self._ref(server), ctypes.byref(err))
        return ok, _take_string(err.value)

    def info_mail_subjects(self, get, send, max_mails, forward, address):
        err = ctypes.c_void_p()
        array = ctypes.c_void_p()
        count = self._export("GetAllInfoMailSubjects", send)(self._ref(get), self._ref(send), max_mails,
                                                             int(forward), _bytes(address), ctypes.byref(array),
                                                             ctypes.byref(err))
        subjects = []
        if array.value:
            elements = ctypes.cast(array.value, ctypes.POINTER(ctypes.c_void_p))
            for i in range(max(count, 0)):
                subjects.append(_take_string(elements[i]))
            _libc.free(array.value)
        return count, subjects, _take_string(err.value)
