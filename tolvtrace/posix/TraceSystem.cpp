#include "tolvtrace/TraceSystem.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>

namespace Tolv::System {
namespace {

// XDG wants absolute paths; a relative one is ignored.
const char* AbsoluteOrNull(const char* path) {
    return path != nullptr && path[0] == '/' ? path : nullptr;
}

}  // namespace

std::string DefaultTraceFile(const EnvironmentLookup& lookup) {
    if (const char* state = AbsoluteOrNull(lookup("XDG_STATE_HOME")))
        return std::string(state) + "/varnok/trace.log";
    if (const char* home = AbsoluteOrNull(lookup("HOME")))
        return std::string(home) + "/.local/state/varnok/trace.log";
    const char* temp = AbsoluteOrNull(lookup("TMPDIR"));
    // A folder of the user's own, so nobody else can place or read the file.
    return std::string(temp != nullptr ? temp : "/tmp") + "/varnok-trace-" + std::to_string(::getuid()) +
           "/trace.log";
}

void KeepSignalsAway() noexcept {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

long ProcessId() noexcept {
    return static_cast<long>(::getpid());
}

bool EndsWithLibrary() noexcept {
    return true;
}

}  // namespace Tolv::System
