/*
 * Finds the editor program by its position relative to the folder this library was loaded from,
 * and throws when it is executable in neither of two places.
 */
#include "process/EditorProgram.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <stdexcept>

namespace Skribol::Process {
namespace {

constexpr const char* ProgramName = "skribol-editor";

// Any function of this library names the file it was loaded from.
std::filesystem::path LibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&EditorProgramPath), &info) == 0 || info.dli_fname == nullptr)
        throw std::runtime_error("Editorprogramm nicht gefunden: der Ort der Bibliothek ist unbekannt");
    std::error_code ec;
    // Symbolic links are resolved first, so a library loaded through a link is judged by the
    // folder of the real file, and the relative steps start there.
    const auto library = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) throw std::runtime_error(std::string("Editorprogramm nicht gefunden: ") + info.dli_fname);
    return library.parent_path();
}

}  // namespace

std::string EditorProgramPath() {
    const auto folder = LibraryFolder();
    const std::array<std::filesystem::path, 2> candidates{
        folder / SKRIBOL_EDITOR_FROM_LIBDIR / ProgramName,  // installed
        folder / ProgramName,                               // the build tree
    };
    for (const auto& candidate : candidates) {
        // The first match wins, so the installed program goes before one in the build tree.
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal().string();
    }
    throw std::runtime_error("Editorprogramm nicht gefunden: weder " +
                             candidates[0].lexically_normal().string() + " noch " + candidates[1].string() +
                             " ist ausfuehrbar");
}

}  // namespace Skribol::Process
