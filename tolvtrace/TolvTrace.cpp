#include "TolvTrace.h"

#include <cstdlib>
#include <memory>

#include "TraceLog.h"
#include "TraceSystem.h"

namespace Tolv {
namespace {

// The process's trace, set up from the environment at first use and kept for the life of the process.
TraceLog* ProcessTrace() noexcept {
    static TraceLog* const trace = []() noexcept -> TraceLog* {
        try {
            return std::make_unique<TraceLog>(
                       SettingsFromEnvironment([](const char* name) { return std::getenv(name); }))
                .release();
        } catch (...) {
            return nullptr;
        }
    }();
    // Ended with the library, its writer thread waited for, where the system allows that at unload.
    static const std::unique_ptr<TraceLog> ending(System::EndsWithLibrary() ? trace : nullptr);
    return trace;
}

}  // namespace

void TOLV_TRACE::WriteToDebugLog(std::string_view text, std::int32_t line, std::string_view sourceFile,
                                 std::string_view operation,
                                 const std::function<void(std::string_view)>& callback) noexcept {
    TraceLog* trace = ProcessTrace();
    if (trace == nullptr || !trace->IsOn()) return;
    const std::string written = trace->WriteText(text, line, sourceFile, operation);
    // The callback receives the text WriteText returned, and is not called when that is empty.
    if (!callback || written.empty()) return;
    try {
        callback(written);
    } catch (...) {
        // A caller's callback never breaks the caller.
    }
}

void TOLV_TRACE::SWITCH() noexcept {
    if (TraceLog* trace = ProcessTrace()) trace->Switch();
}

bool TOLV_TRACE::IsOn() noexcept {
    const TraceLog* trace = ProcessTrace();
    return trace != nullptr && trace->IsOn();
}

std::string TOLV_TRACE::FilePath() {
    const TraceLog* trace = ProcessTrace();
    return trace != nullptr ? trace->FilePath() : std::string();
}

void TOLV_TRACE::WriteObject(const std::string& rendered, bool flag1, bool flag2, bool flag3,
                             std::int32_t level, std::int32_t line, std::string_view sourceFile,
                             std::string_view operation) noexcept {
    // Whether tracing is on was already asked by the template in the header, before the object was
    // rendered.
    if (TraceLog* trace = ProcessTrace())
        trace->WriteObject(rendered, flag1, flag2, flag3, level, line, sourceFile, operation);
}

}  // namespace Tolv
