"""What varnok.dll exports, read from its export table as a Windows loader sees it."""
import os
import re
import subprocess

import pytest

from conftest import folders

EXPORTS = {
    "varnok.dll": ["CheckMailServerConnectionGet", "CheckMailServerConnectionSend", "CheckMailServerConnectionSendEx",
                   "GetAllInfoMailSubjects", "GetAllInfoMailSubjectsEx", "SendMail", "SendMailEx"],
    "skribol.dll": ["SendMailWithEditor", "SendMailWithEditorEx"],
}
# Bytes of arguments each export takes off the stack on return (stdcall): pointers, int32s and BOOLs of 4.
ARGUMENT_BYTES = {"CheckMailServerConnectionGet": 8, "CheckMailServerConnectionSend": 8,
                  "CheckMailServerConnectionSendEx": 8, "GetAllInfoMailSubjects": 28, "GetAllInfoMailSubjectsEx": 28,
                  "SendMail": 12, "SendMailEx": 12, "SendMailWithEditor": 28,
                  "SendMailWithEditorEx": 28}


def export_names(arch, dll):
    table = subprocess.run([f"{arch}-w64-mingw32-objdump", "-p", dll], check=True, capture_output=True,
                           text=True).stdout
    names = table.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0]
    return re.findall(r"^\s*\[\s*\d+\]\s+(\S+)$", names, re.MULTILINE)


@pytest.mark.parametrize("dll", sorted(EXPORTS))
@pytest.mark.parametrize("arch", sorted(folders()))
def test_each_dll_exports_exactly_its_plain_names(arch, dll):
    # No @N of stdcall, no leading underscore, no C++ name: a host finds each by its plain name.
    assert export_names(arch, f"{folders()[arch]}/{dll}") == EXPORTS[dll]


@pytest.mark.parametrize("arch", sorted(folders()))
def test_the_folder_carries_the_licences_of_what_it_ships(arch):
    folder = folders()[arch]
    assert "MIT License" in open(f"{folder}/LICENSE").read()
    # GMime and GLib are LGPL: their texts, and where their sources are, go with every copy of the folder.
    for library in ["gmime", "glib", "libcurl", "openssl", "pugixml", "spdlog", "fmt", "libidn2", "pcre2", "libffi",
                    "qt", "hunspell", "dictionaries-de", "qt-translations"]:
        assert os.listdir(f"{folder}/licenses/{library}"), library
    # Qt is LGPL-3.0-only, Hunspell under a choice of three: the texts themselves travel with the editor.
    assert os.path.isfile(f"{folder}/licenses/qt/LICENSES/LGPL-3.0-only.txt")
    assert os.path.isfile(f"{folder}/licenses/hunspell/COPYING.MPL")
    assert "apt-get source" in open(f"{folder}/licenses/SOURCES.md").read()


def returns_of(dll, name):
    """The return instructions of an export's code, from its address to the first return."""
    symbols = subprocess.run(["i686-w64-mingw32-nm", dll], check=True, capture_output=True, text=True).stdout
    [address] = [int(line.split()[0], 16) for line in symbols.splitlines() if line.endswith(f" T _{name}")]
    code = subprocess.run(["i686-w64-mingw32-objdump", "-d", "--no-show-raw-insn", f"--start-address={address}",
                           f"--stop-address={address + 0x4000}", dll], check=True, capture_output=True,
                          text=True).stdout
    return next(line.split(":", 1)[1].split() for line in code.splitlines() if re.search(r":\s+ret", line))


@pytest.mark.skipif("i686" not in folders(), reason="no 32-bit folder built")
@pytest.mark.parametrize("dll, name", [(dll, name) for dll, names in sorted(EXPORTS.items()) for name in names])
def test_32_bit_exports_are_stdcall(dll, name):
    # The callee clears its arguments: a host calling through a stdcall pointer finds its stack as it was.
    assert returns_of(f"{folders()['i686']}/{dll}", name) == ["ret", f"${ARGUMENT_BYTES[name]:#x}"]
