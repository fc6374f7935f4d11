#include "TraceLog.h"

#include <cstdio>

#include "TraceEntry.h"
#include "TraceFolder.h"
#include "TraceSystem.h"
#include "TraceWriter.h"

namespace Tolv {

// on_ reads settings_, not the moved-from parameter, so settings_ must stay declared before on_.
TraceLog::TraceLog(TraceSettings settings) : settings_(std::move(settings)), on_(settings_.On) {}

// Defaulted here because the unique_ptr needs the complete TraceWriter to delete it.
TraceLog::~TraceLog() = default;

bool TraceLog::IsOn() const noexcept {
    return on_.load();
}

const std::string& TraceLog::FilePath() const noexcept {
    return settings_.FilePath;
}

void TraceLog::Switch() noexcept {
    bool was = on_.load();
    // A failed exchange reloads was, so two simultaneous switches cancel out instead of merging.
    // Afterwards was holds the state before this flip.
    while (!on_.compare_exchange_weak(was, !was)) {
    }
    // Written while on, so the file shows where a gap begins and ends.
    static constexpr std::string_view Off = "Trace ausgeschaltet (SWITCH)";
    static constexpr std::string_view On = "Trace eingeschaltet (SWITCH)";
    try {
        Append(was ? std::string(Off) : std::string(On));
    } catch (...) {
    }
}

TraceWriter* TraceLog::Writer() noexcept {
    std::lock_guard lock(openMutex_);
    if (!openTried_) {
        openTried_ = true;
        try {
            writer_ = std::make_unique<TraceWriter>(settings_);
            writer_->Write("Trace gestartet, Prozess " + std::to_string(System::ProcessId()));
        } catch (const TracePlaceRefused& refused) {
            // Said once, since the user asked for a trace and gets none.
            std::fprintf(stderr, "%s\n", refused.what());
            writer_.reset();
        } catch (...) {
            // Without a file the trace stays silent.
            writer_.reset();
        }
    }
    return writer_.get();
}

void TraceLog::Append(const std::string& entry) noexcept {
    if (TraceWriter* writer = Writer()) writer->Write(entry);
}

void TraceLog::WriteObject(std::string_view rendered, bool flag1, bool flag2, bool flag3, std::int32_t level,
                           std::int32_t line, std::string_view sourceFile,
                           std::string_view operation) noexcept {
    if (!IsOn()) return;
    try {
        Append(Entry::ObjectEntry(rendered, flag1, flag2, flag3, level, line, sourceFile, operation));
    } catch (...) {
    }
}

std::string TraceLog::WriteText(std::string_view text, std::int32_t line, std::string_view sourceFile,
                                std::string_view operation) noexcept {
    if (!IsOn()) return {};
    try {
        std::string entry = Entry::TextEntry(text, line, sourceFile, operation);
        // Append reports nothing back, so the missing file has to be noticed here for the result
        // to be empty.
        if (Writer() == nullptr) return {};
        Append(entry);
        return entry;
    } catch (...) {
        return {};
    }
}

}  // namespace Tolv
