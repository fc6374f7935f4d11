#include "editor/HangUpWatch.h"

#include <windows.h>

#include <cstdlib>
#include <thread>

namespace Skribol::Editor {
namespace {

// How often the pipe is asked whether it broke: a pipe has nothing to wait on without reading from it.
constexpr DWORD CheckMs = 100;

bool Broken(HANDLE pipe) {
    DWORD available = 0;
    if (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != FALSE) return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_INVALID_HANDLE;
}

}  // namespace

void EndOnHangUp(Protocol::EndHandle end) {
    HANDLE pipe = reinterpret_cast<HANDLE>(end);  // NOLINT(performance-no-int-to-ptr): a handle value
    // The host made the pipe: its server end names the host's process.
    ULONG hostId = 0;
    HANDLE host = ::GetNamedPipeServerProcessId(pipe, &hostId) != FALSE
                      ? ::OpenProcess(SYNCHRONIZE, FALSE, hostId)
                      : nullptr;
    std::thread([pipe, host] {
        // Held for the program's life: it ends with the host.
        while (!Broken(pipe)) {
            if (host != nullptr && ::WaitForSingleObject(host, CheckMs) == WAIT_OBJECT_0) break;
            if (host == nullptr) ::Sleep(CheckMs);
        }
        // Nothing here is the host's to lose: the result would have gone over this pipe, the window goes
        // with the process, and what the program writes for itself (the trace) is appended a line at a time.
        std::_Exit(0);
    }).detach();
}

}  // namespace Skribol::Editor
