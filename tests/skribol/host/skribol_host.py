"""Calls SendMailWithEditor through ctypes as a host does, and drives the window through the test-only driver:
its host half is loaded into this process, its agent into the editor programs."""
import ctypes
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "varnok", "integration"))

from harness.host import MailContentInfo, MailServerParamsSend, MailServerParamsSendEx, make_record, _libc  # noqa: E402,F401,E501

FEHLER, GESENDET, SPAETER_SENDEN, ABGEBROCHEN, ALLE_ABGEBROCHEN = range(5)
CODE_NAMES = ["FEHLER", "GESENDET", "SPAETER_SENDEN", "ABGEBROCHEN", "ALLE_ABGEBROCHEN"]
STRING_FIELDS = ["From", "To", "CC", "BCC", "Subject", "Attachments", "AttachmentsPath", "TextBody", "HTMLBody"]
ICON_INFORMATION, ICON_WARNING, ICON_CRITICAL = 1, 2, 3
TIMEOUT_MS = 20000


class MailEditorControlSettings(ctypes.Structure):
    _pack_ = 1
    _fields_ = [(name, ctypes.c_int32) for name in
                ("BtnToActive", "BtnCCActive", "BtnBCCActive", "BtnSendLaterVisible", "BtnAlleAbbrechenVisible")]


SEARCH = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_size_t)


def take_record(pointer):
    """The output record as a dict (None for null strings), every block released."""
    if not pointer:
        return None
    record = ctypes.cast(pointer, ctypes.POINTER(MailContentInfo)).contents
    result = {}
    for name in STRING_FIELDS:
        address = ctypes.c_void_p.from_buffer(record, getattr(MailContentInfo, name).offset).value
        result[name] = ctypes.string_at(address).decode("utf-8") if address else None
        if address:
            _libc.free(address)
    for name in ("Emfangsbestaetigung", "Wichtigkeit", "HtmlMail"):
        result[name] = getattr(record, name)
    _libc.free(pointer)
    return result


class Box:
    def __init__(self, caption, text, icon, parent, modality):
        self.caption, self.text, self.icon, self.parent, self.modality = caption, text, icon, parent, modality

    def __repr__(self):
        return f"Box({self.caption!r}, {self.text!r}, icon={self.icon})"


class Driver:
    def __init__(self, path=None):
        lib = ctypes.CDLL(path or os.environ["SKRIBOL_DRIVER"])
        u64, cs = ctypes.c_uint64, ctypes.c_char_p
        lib.EditorDriverWaitEditor.argtypes, lib.EditorDriverWaitEditor.restype = [cs, ctypes.c_int], u64
        lib.EditorDriverType.argtypes = [u64, cs, cs]
        lib.EditorDriverClick.argtypes = [u64, cs]
        lib.EditorDriverControl.argtypes = [u64, cs, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                              ctypes.POINTER(ctypes.c_double)]
        lib.EditorDriverEnabled.argtypes = [u64]
        lib.EditorDriverAnswerBox.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p,
                                                 ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(u64), ctypes.POINTER(ctypes.c_int)]
        lib.EditorDriverWaitBox.argtypes = [ctypes.c_int]
        lib.EditorDriverFileDialog.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
        lib.EditorDriverGesture.argtypes = [u64]
        lib.EditorDriverWindowPid.argtypes = [u64]
        lib.EditorDriverClose.argtypes = [u64]
        lib.EditorDriverWaitGone.argtypes = [u64, ctypes.c_int]
        lib.EditorDriverForeignWindow.argtypes = [ctypes.c_int] * 4
        lib.EditorDriverForeignWindow.restype = u64
        self.lib = lib

    def wait_editor(self, caption="Email Versand", timeout_ms=TIMEOUT_MS):
        window = self.lib.EditorDriverWaitEditor(caption.encode(), timeout_ms)
        assert window, f"no editor window {caption!r}"
        return window

    def type(self, window, control, text):
        assert self.lib.EditorDriverType(window, control.encode(), text.encode()) == 0, control

    def click(self, window, control):
        assert self.lib.EditorDriverClick(window, control.encode()) == 0, control

    def control(self, window, control):
        enabled, visible, opacity = ctypes.c_int(), ctypes.c_int(), ctypes.c_double()
        assert self.lib.EditorDriverControl(window, control.encode(), ctypes.byref(enabled), ctypes.byref(visible),
                                              ctypes.byref(opacity)) == 0, control
        return bool(enabled.value), bool(visible.value), round(opacity.value, 2)

    def enabled(self, window):
        return self.lib.EditorDriverEnabled(window)

    def answer_box(self, timeout_ms=TIMEOUT_MS):
        caption, text = ctypes.create_string_buffer(4096), ctypes.create_string_buffer(65536)
        icon, parent, modality = ctypes.c_int(), ctypes.c_uint64(), ctypes.c_int()
        result = self.lib.EditorDriverAnswerBox(timeout_ms, caption, 4096, text, 65536, ctypes.byref(icon),
                                                   ctypes.byref(parent), ctypes.byref(modality))
        assert result == 0, "no message box"
        return Box(caption.value.decode(), text.value.decode(), icon.value, parent.value, modality.value)

    def file_dialog(self, timeout_ms=TIMEOUT_MS):
        """The texts a user reads on the file dialog shown (caption first); the dialog is cancelled."""
        texts = ctypes.create_string_buffer(65536)
        assert self.lib.EditorDriverFileDialog(timeout_ms, texts, 65536) == 0, "no file dialog"
        return texts.value.decode().splitlines()

    def gesture(self, window):
        assert self.lib.EditorDriverGesture(window) == 0

    def wait_box(self, timeout_ms=TIMEOUT_MS):
        assert self.lib.EditorDriverWaitBox(timeout_ms) == 0, "no message box"

    def window_pid(self, window):
        return self.lib.EditorDriverWindowPid(window)

    def close(self, window):
        assert self.lib.EditorDriverClose(window) == 0

    def wait_gone(self, window, timeout_ms=TIMEOUT_MS):
        assert self.lib.EditorDriverWaitGone(window, timeout_ms) == 0, "window still there"

    def foreign_window(self, x, y, width, height):
        window = self.lib.EditorDriverForeignWindow(x, y, width, height)
        assert window
        return window


class Skribol:
    def __init__(self, path=None):
        self.lib = ctypes.CDLL(path or os.environ["SKRIBOL_LIBRARY"])
        self.lib.SendMailWithEditor.argtypes = [
            ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(MailServerParamsSend), ctypes.POINTER(MailContentInfo),
            ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(MailEditorControlSettings), SEARCH]
        self.lib.SendMailWithEditor.restype = ctypes.c_int32
        self.lib.SendMailWithEditorEx.argtypes = [ctypes.c_char_p, ctypes.c_size_t,
                                                  ctypes.POINTER(MailServerParamsSendEx)] + \
            self.lib.SendMailWithEditor.argtypes[3:]
        self.lib.SendMailWithEditorEx.restype = ctypes.c_int32

    def call(self, title=None, owner=0, server=None, content=None, settings=None, search=None, output=True):
        """Returns (code, output record as a dict or None). With the Ex record, through SendMailWithEditorEx."""
        out = ctypes.c_void_p()
        export = self.lib.SendMailWithEditorEx if isinstance(server, MailServerParamsSendEx) else \
            self.lib.SendMailWithEditor
        code = export(
            title.encode() if title is not None else None, owner,
            ctypes.byref(server) if server is not None else None,
            ctypes.byref(content) if content is not None else None,
            ctypes.byref(out) if output else None,
            ctypes.byref(settings) if settings is not None else None,
            search if search is not None else SEARCH())
        return code, take_record(out.value)

    def start(self, **kwargs):
        """Calls on a thread of its own; the returned object's result() waits for (code, output)."""
        return Call(self, kwargs)


class Call:
    def __init__(self, skribol, kwargs):
        self._result = None
        self._thread = threading.Thread(target=self._run, args=(skribol, kwargs), daemon=True)
        self._thread.start()

    def _run(self, skribol, kwargs):
        self._result = skribol.call(**kwargs)

    def result(self, timeout=60):
        self._thread.join(timeout)
        assert not self._thread.is_alive(), "the editor call did not return"
        return self._result

    def done(self):
        return not self._thread.is_alive()


def host_environment(remove=()):
    """The environment for a host process of its own: without Python's preloaded sanitizer runtimes, and with the
    sanitizer options as the test was given them, so that its leaks are checked."""
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", *remove)}
    if "SKRIBOL_HOST_ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] = env.pop("SKRIBOL_HOST_ASAN_OPTIONS")
    return env


def host_string(text):
    """A string the host allocates with the task-memory allocator, as the callback hands it over."""
    data = text.encode("utf-8") + b"\0"
    _libc.malloc.argtypes, _libc.malloc.restype = [ctypes.c_size_t], ctypes.c_void_p
    block = _libc.malloc(len(data))
    ctypes.memmove(block, data, len(data))
    return block
