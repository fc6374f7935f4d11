#include "protocol/ChannelIo.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "protocol/Codec.h"
#include "protocol/windows/Handle.h"

// Both ends of the pipe are opened for overlapped use, so that every read and write can be given up after
// its time: a pipe knows no poll.
namespace Skribol::Protocol {
namespace {

HANDLE Of(EndHandle end) {
    return reinterpret_cast<HANDLE>(end);  // NOLINT(performance-no-int-to-ptr): a handle value by design
}

bool Hung(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA;
}

std::string Text(const char* what, DWORD error) {
    return std::string(what) + ": Windows-Fehler " + std::to_string(error);
}

// A single read or write of up to size bytes, given up after waitMs. Closed when the pipe is broken.
Io Transfer(EndHandle end, bool reading, void* buffer, std::size_t size, int waitMs, std::size_t& moved) {
    moved = 0;
    Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) throw ProtocolError(Text("CreateEvent", ::GetLastError()));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.Get();
    const auto count = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30U));
    const BOOL started = reading ? ::ReadFile(Of(end), buffer, count, nullptr, &overlapped)
                                 : ::WriteFile(Of(end), buffer, count, nullptr, &overlapped);
    if (started == FALSE) {
        const DWORD error = ::GetLastError();
        if (Hung(error)) return Io::Closed;
        if (error != ERROR_IO_PENDING) throw ProtocolError(Text(reading ? "ReadFile" : "WriteFile", error));
        const DWORD wait = waitMs < 0 ? INFINITE : static_cast<DWORD>(waitMs);
        if (::WaitForSingleObject(event.Get(), wait) == WAIT_TIMEOUT) ::CancelIoEx(Of(end), &overlapped);
    }
    // Waits for the end of a cancelled transfer too, which may still have moved bytes.
    DWORD done = 0;
    if (::GetOverlappedResult(Of(end), &overlapped, &done, TRUE) == FALSE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_OPERATION_ABORTED) return Io::TimedOut;
        if (Hung(error)) return Io::Closed;
        throw ProtocolError(Text(reading ? "Lesen fehlgeschlagen" : "Gegenstelle nicht erreichbar", error));
    }
    moved = done;
    return done > 0 ? Io::Done : Io::TimedOut;
}

}  // namespace

Io ReadSome(EndHandle end, char* into, std::size_t size, int waitMs, std::size_t& got) {
    return Transfer(end, true, into, size, waitMs, got);
}

Io WriteSome(EndHandle end, const char* from, std::size_t size, int waitMs, std::size_t& sent) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): WriteFile only reads it
    const Io io = Transfer(end, false, const_cast<char*>(from), size, waitMs, sent);
    if (io == Io::Closed) throw ProtocolError("Gegenstelle nicht erreichbar: die Leitung ist beendet");
    return io;
}

bool PeerReadable(EndHandle end) {
    DWORD available = 0;
    if (::PeekNamedPipe(Of(end), nullptr, 0, nullptr, &available, nullptr) == FALSE) return true;
    return available > 0;
}

}  // namespace Skribol::Protocol
