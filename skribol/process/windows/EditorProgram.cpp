#include "process/EditorProgram.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace Skribol::Process {
namespace {

constexpr const wchar_t* ProgramName = L"skribol-editor.exe";

// The module that holds this function: the DLL, wherever the host loaded it from.
std::filesystem::path LibraryFolder() {
    HMODULE module = nullptr;
    if (::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&EditorProgramPath), &module) == FALSE)
        throw std::runtime_error("Editorprogramm nicht gefunden: der Ort der Bibliothek ist unbekannt");
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            throw std::runtime_error("Editorprogramm nicht gefunden: der Ort der Bibliothek ist unbekannt");
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        // Cut off: a longer buffer, up to the longest path Windows has.
        if (name.size() >= 32768) throw std::runtime_error("Editorprogramm nicht gefunden: Pfad zu lang");
        name.resize(name.size() * 2);
    }
    return std::filesystem::path(name).parent_path();
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace

std::string EditorProgramPath() {
    // A 32-bit DLL's program stands in a folder of its own beside it, with the 64-bit DLLs it loads.
    const auto candidate = (LibraryFolder() / SKRIBOL_EDITOR_FROM_LIBDIR / ProgramName).lexically_normal();
    const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw std::runtime_error("Editorprogramm nicht gefunden: " + Utf8(candidate) + " fehlt");
    return Utf8(candidate);
}

}  // namespace Skribol::Process
