#pragma once

#include <string>

#include "TraceSettings.h"

// What the trace asks of the system beside its folder: one file per system (posix/, windows/), chosen by
// the build.
namespace Tolv::System {

// Where a user of this system expects the trace when TOLV_TRACE_FILE names none.
std::string DefaultTraceFile(const EnvironmentLookup& lookup);
// Keeps the host's signals away from the calling thread (the trace's own writer thread).
void KeepSignalsAway() noexcept;
long ProcessId() noexcept;
// Whether the library's trace may end when the library is unloaded. Windows unloads a library under its
// loader lock, where waiting for the writer thread would never end: there the library stays loaded, and
// the trace with it until the process ends, which ends the thread.
bool EndsWithLibrary() noexcept;

}  // namespace Tolv::System
