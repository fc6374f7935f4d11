#include "HostLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace VarnokCli {
namespace {

// The program's own file: argv[0] names it only when it was started by a path.
std::filesystem::path ProgramFile(const std::string& programPath) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self;
    if (programPath.find('/') != std::string::npos) return programPath;
    return {};
}

void* OpenLibrary(const std::string& programPath) {
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("VARNOK_LIBRARY"); env != nullptr && *env != '\0')
        candidates.emplace_back(env);
    if (const auto program = ProgramFile(programPath); !program.empty()) {
        const auto beside = program.parent_path();
        candidates.push_back((beside / "../varnok/libvarnok.so.1").string());  // the build tree
        candidates.push_back((beside / VARNOK_CLI_LIBDIR_FROM_BINDIR / "libvarnok.so.1").string());
        candidates.push_back((beside / "libvarnok.so.1").string());
    }
    candidates.emplace_back("libvarnok.so.1");
    std::string errors;
    for (const auto& path : candidates) {
        if (path.find('/') != std::string::npos && !std::filesystem::exists(path)) continue;
        // Bound lazily, as a host linked against the library is: binding every function of libcurl, GMime,
        // GLib and their fifty libraries up front is most of what the loader does for a small send. A missing
        // export still fails at once (Resolve).
        if (void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL)) return handle;
        errors += std::string(dlerror()) + "\n";
    }
    throw std::runtime_error("libvarnok nicht gefunden:\n" + errors);
}

template <class Function>
Function Resolve(void* handle, const char* name) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("Export fehlt: ") + name);
    return reinterpret_cast<Function>(symbol);
}

}  // namespace

HostLibrary::HostLibrary(const std::string& programPath) : handle_(OpenLibrary(programPath)) {
    SendMailEx = Resolve<decltype(SendMailEx)>(handle_, "SendMailEx");
    CheckMailServerConnectionGet =
        Resolve<decltype(CheckMailServerConnectionGet)>(handle_, "CheckMailServerConnectionGet");
    CheckMailServerConnectionSendEx =
        Resolve<decltype(CheckMailServerConnectionSendEx)>(handle_, "CheckMailServerConnectionSendEx");
    GetAllInfoMailSubjectsEx =
        Resolve<decltype(GetAllInfoMailSubjectsEx)>(handle_, "GetAllInfoMailSubjectsEx");
}

HostLibrary::~HostLibrary() {
    if (handle_ != nullptr) dlclose(handle_);  // NOLINT(cppcoreguidelines-owning-memory): a dlopen handle
}

std::string TakeText(char* text) {
    if (text == nullptr) return {};
    std::string copy(text);
    // The library hands out task memory.
    std::free(text);  // NOLINT(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
    return copy;
}

std::string ForDisplay(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        shown += text[i];
    }
    return shown;
}

}  // namespace VarnokCli
