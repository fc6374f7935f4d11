#include "tolvtrace/TraceSystem.h"

#include <windows.h>

namespace Tolv::System {

// The user's own local application data; the temp folder, also the user's own, where it is not set.
std::string DefaultTraceFile(const EnvironmentLookup& lookup) {
    if (const char* local = lookup("LOCALAPPDATA"); local != nullptr && local[0] != '\0')
        return std::string(local) + "\\Varnok\\trace.log";
    if (const char* temp = lookup("TEMP"); temp != nullptr && temp[0] != '\0')
        return std::string(temp) + "\\Varnok\\trace.log";
    return "Varnok\\trace.log";
}

// Windows sends no signals to a thread.
void KeepSignalsAway() noexcept {}

long ProcessId() noexcept {
    return static_cast<long>(::GetCurrentProcessId());
}

bool EndsWithLibrary() noexcept {
    HMODULE self = nullptr;
    // Pinned: a host's FreeLibrary leaves it loaded, so the writer thread never runs unloaded code.
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&EndsWithLibrary), &self);
    return false;
}

}  // namespace Tolv::System
