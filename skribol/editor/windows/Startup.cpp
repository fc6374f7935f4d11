#include "editor/Startup.h"

#include <windows.h>

#include <charconv>
#include <cstdint>
#include <string_view>

namespace Skribol::Editor {

std::optional<Protocol::EndHandle> TakeHostEnd(int argc, char** argv) {
    // The library passes the handle value of the program's pipe end as the only argument.
    if (argc != 2) return std::nullopt;
    const std::string_view text(argv[1]);
    std::uintptr_t value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || rest != text.data() + text.size() || value == 0) return std::nullopt;
    HANDLE pipe = reinterpret_cast<HANDLE>(value);  // NOLINT(performance-no-int-to-ptr): a handle value
    DWORD flags = 0;
    if (::GetFileType(pipe) != FILE_TYPE_PIPE ||
        ::GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr) == FALSE)
        return std::nullopt;
    // The programs it opens attachments with must not hold the host's connection.
    ::SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0);
    return static_cast<Protocol::EndHandle>(value);
}

void PrepareForToolkit() {}

}  // namespace Skribol::Editor
