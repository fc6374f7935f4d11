#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "TraceSettings.h"

namespace spdlog {
class async_logger;
namespace details {
class thread_pool;
}
}  // namespace spdlog

namespace Tolv {

struct WriteProgress;

// Appends entries to a rotating file from a writer thread of its own. A caller waits for its entry to
// reach the file (so a reader right after the call sees it), but never longer than WriteWait; once a wait
// has run out, callers stop waiting until the writer has caught up, and the oldest queued entries give way.
class TraceWriter {
  public:
    // Throws when the file cannot be opened.
    explicit TraceWriter(const TraceSettings& settings);
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    void Write(const std::string& entry) noexcept;

  private:
    [[nodiscard]] std::uint64_t Handled() const;

    std::chrono::milliseconds wait_;
    std::shared_ptr<WriteProgress> progress_;
    std::shared_ptr<spdlog::details::thread_pool> pool_;
    std::shared_ptr<spdlog::async_logger> logger_;
    std::mutex submitMutex_;
    std::uint64_t submitted_ = 0;
    bool stalled_ = false;
};

}  // namespace Tolv
