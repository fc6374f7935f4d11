#include "EditorLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace VarnokCli {
namespace {

constexpr const char* LibraryName = "libskribol.so.1";

// The folder of the libvarnok this process loaded, found through one of its exports.
std::filesystem::path VarnokFolder(const HostLibrary& varnok) {
    Dl_info info{};
    // dladdr maps a function's address back to the file it was loaded from, so varnok must already
    // be resolved.
    if (dladdr(reinterpret_cast<void*>(varnok.SendMail), &info) == 0 || info.dli_fname == nullptr) return {};
    std::filesystem::path file(info.dli_fname);
    // A relative name would depend on the current folder, so it counts as unknown.
    if (file.is_relative()) return {};
    return file.parent_path();
}

std::filesystem::path ProgramFolder(const std::string& programPath) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path();
    if (programPath.find('/') != std::string::npos) return std::filesystem::path(programPath).parent_path();
    return {};
}

void* OpenLibrary(const HostLibrary& varnok, const std::string& programPath) {
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("SKRIBOL_LIBRARY"); env != nullptr && *env != '\0')
        candidates.emplace_back(env);
    if (const auto folder = VarnokFolder(varnok); !folder.empty())
        candidates.push_back((folder / LibraryName).string());
    if (const auto beside = ProgramFolder(programPath); !beside.empty()) {
        candidates.push_back((beside / "../skribol" / LibraryName).string());  // the build tree
        candidates.push_back((beside / VARNOK_CLI_LIBDIR_FROM_BINDIR / LibraryName).string());
        candidates.push_back((beside / LibraryName).string());
    }
    candidates.emplace_back(LibraryName);
    std::string errors;
    for (const auto& path : candidates) {
        if (path.find('/') != std::string::npos && !std::filesystem::exists(path)) continue;
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        errors += std::string(dlerror()) + "\n";
    }
    throw std::runtime_error(
        "libskribol nicht gefunden; den Editor bringt das Paket libskribol1 "
        "(apt install libskribol1):\n" +
        errors);
}

}  // namespace

EditorLibrary::EditorLibrary(const HostLibrary& varnok, const std::string& programPath)
    : handle_(OpenLibrary(varnok, programPath)) {
    SendMailWithEditor = reinterpret_cast<decltype(SendMailWithEditor)>(Export("SendMailWithEditor"));
    SendMailWithEditorEx = reinterpret_cast<decltype(SendMailWithEditorEx)>(Export("SendMailWithEditorEx"));
}

void* EditorLibrary::Export(const char* name) {
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) {
        dlclose(handle_);  // NOLINT(cppcoreguidelines-owning-memory): a dlopen handle
        handle_ = nullptr;
        throw std::runtime_error(std::string("Export fehlt: ") + name);
    }
    return symbol;
}

EditorLibrary::~EditorLibrary() {
    if (handle_ != nullptr) dlclose(handle_);  // NOLINT(cppcoreguidelines-owning-memory): a dlopen handle
}

}  // namespace VarnokCli
