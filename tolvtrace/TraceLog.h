#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "TraceSettings.h"

namespace Tolv {

class TraceWriter;

// One trace file with its switch. The file is opened at the first entry written while the trace is on.
class TOLVTRACE_API TraceLog {
  public:
    explicit TraceLog(TraceSettings settings);
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    [[nodiscard]] bool IsOn() const noexcept;
    // On becomes off and off becomes on; both changes are noted in the file.
    void Switch() noexcept;
    [[nodiscard]] const std::string& FilePath() const noexcept;

    void WriteObject(std::string_view rendered, bool flag1, bool flag2, bool flag3, std::int32_t level,
                     std::int32_t line, std::string_view sourceFile, std::string_view operation) noexcept;
    // The written entry, or empty when nothing was written (trace off, or no file).
    std::string WriteText(std::string_view text, std::int32_t line, std::string_view sourceFile,
                          std::string_view operation) noexcept;

  private:
    void Append(const std::string& entry) noexcept;
    TraceWriter* Writer() noexcept;

    TraceSettings settings_;
    std::atomic<bool> on_;
    std::mutex openMutex_;
    bool openTried_ = false;
    std::unique_ptr<TraceWriter> writer_;
};

}  // namespace Tolv
