#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#ifndef TOLVTRACE_API
#define TOLVTRACE_API __attribute__((visibility("default")))
#endif

namespace Tolv {

// How one trace file behaves. The process-wide trace takes these from the environment once, at first use.
struct TraceSettings {
    bool On = false;
    std::string FilePath;
    std::size_t MaxFileSize = 5 * 1024 * 1024;
    std::size_t MaxFiles = 3;
    // How long a caller waits for its own line to reach the file before it stops waiting for a stalled disk.
    std::chrono::milliseconds WriteWait{2000};
};

// Reads a variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// TOLV_TRACE ("1", "true", "yes", "on") switches the trace on for the run; TOLV_TRACE_FILE names the file,
// else $XDG_STATE_HOME/varnok/trace.log, ~/.local/state/varnok/trace.log, or a folder in the temp dir; on
// Windows %LOCALAPPDATA%\Varnok\trace.log.
TOLVTRACE_API TraceSettings SettingsFromEnvironment(const EnvironmentLookup& lookup);

}  // namespace Tolv
