#include "TraceWriter.h"

#include <condition_variable>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>

#include "TraceFileSink.h"
#include "TraceSystem.h"

namespace Tolv {

struct WriteProgress {
    std::mutex mutex;
    std::condition_variable written;
    std::uint64_t count = 0;
};

namespace {

constexpr std::size_t QueueEntries = 8192;

// Signals are the host's business: the writer thread takes none.
void BlockSignals() {
    System::KeepSignalsAway();
}

// Writes each entry through to the file and counts it, written or not, so no caller waits for a lost entry.
class CountingSink final : public spdlog::sinks::sink {
  public:
    CountingSink(std::shared_ptr<spdlog::sinks::sink> file, std::shared_ptr<WriteProgress> progress)
        : file_(std::move(file)), progress_(std::move(progress)) {}

    void log(const spdlog::details::log_msg& msg) override {
        try {
            file_->log(msg);
            file_->flush();
        } catch (...) {
            // A full or vanished disk loses this entry, nothing else.
        }
        {
            std::lock_guard lock(progress_->mutex);
            ++progress_->count;
        }
        progress_->written.notify_all();
    }
    void flush() override {}
    void set_pattern(const std::string& pattern) override { file_->set_pattern(pattern); }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
        file_->set_formatter(std::move(formatter));
    }

  private:
    std::shared_ptr<spdlog::sinks::sink> file_;
    std::shared_ptr<WriteProgress> progress_;
};

}  // namespace

TraceWriter::TraceWriter(const TraceSettings& settings)
    : wait_(settings.WriteWait), progress_(std::make_shared<WriteProgress>()) {
    // The trace holds mail contents: the folder and the file are the user's alone.
    auto file = std::make_shared<TraceFileSink>(settings.FilePath, settings.MaxFileSize, settings.MaxFiles);
    auto sink = std::make_shared<CountingSink>(std::move(file), progress_);
    pool_ = std::make_shared<spdlog::details::thread_pool>(QueueEntries, 1, BlockSignals);
    logger_ = std::make_shared<spdlog::async_logger>("tolvtrace", std::move(sink), pool_,
                                                     spdlog::async_overflow_policy::overrun_oldest);
    logger_->set_pattern("%Y-%m-%d %H:%M:%S.%e [%t] %v");
    logger_->set_level(spdlog::level::info);
    logger_->set_error_handler([](const std::string&) {});
}

// The pool finishes the queued entries before its thread ends.
TraceWriter::~TraceWriter() {
    logger_.reset();
    pool_.reset();
}

std::uint64_t TraceWriter::Handled() const {
    std::uint64_t count = 0;
    {
        std::lock_guard lock(progress_->mutex);
        count = progress_->count;
    }
    return count + pool_->overrun_counter();
}

void TraceWriter::Write(const std::string& entry) noexcept {
    try {
        std::uint64_t mine = 0;
        {
            std::lock_guard lock(submitMutex_);
            logger_->log(spdlog::level::info, spdlog::string_view_t(entry.data(), entry.size()));
            mine = ++submitted_;
            if (stalled_) {
                if (Handled() + 1 < mine) return;
                stalled_ = false;
            }
        }
        std::unique_lock lock(progress_->mutex);
        const bool arrived = progress_->written.wait_for(
            lock, wait_, [&] { return progress_->count + pool_->overrun_counter() >= mine; });
        if (!arrived) {
            lock.unlock();
            std::lock_guard submitLock(submitMutex_);
            stalled_ = true;
        }
    } catch (...) {
        // Tracing never disturbs the caller.
    }
}

}  // namespace Tolv
