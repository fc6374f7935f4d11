#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <tolvtrace/TolvTrace.h>

namespace Varnok::Exports {

// What an export hands back to the host, for the trace: its result and the error text, as the host gets it.
inline std::string ResultForTrace(std::string_view result, const std::string& errMsg) {
    std::string text = "Ergebnis: ";
    text += result;
    text += "\nFehlertext: ";
    text += errMsg.empty() ? std::string_view("(leer)") : std::string_view(errMsg);
    return text;
}

inline std::string_view BoolForTrace(bool value) {
    return value ? "1 (wahr)" : "0 (falsch)";
}

// Traced where the export returns; the caller passes its own line and file.
inline void TraceResult(std::string_view result, bool failed, const std::string& errMsg, std::int32_t line,
                        std::string_view file, std::string_view exportName) noexcept {
    if (!Tolv::TOLV_TRACE::IsOn()) return;
    try {
        Tolv::TOLV_TRACE::WriteToDebugLog(ResultForTrace(result, errMsg), false, true, failed, 0, line, file,
                                          exportName);
    } catch (...) {
        // Tracing never disturbs the export.
    }
}

}  // namespace Varnok::Exports
