#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include "TraceFolder.h"

namespace Tolv {

// Writes entries to one file of a trace folder, each straight through to the system, and rotates it
// ("trace.log" to "trace.1.log" and on) before it grows past its size; at most `files` old files stay.
// Several processes may write the same file: each entry goes where the name stands now, and the size counts
// what all of them wrote.
class TraceFileSink final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    // Throws TracePlaceRefused or std::system_error when the folder or the file cannot be used.
    TraceFileSink(const std::filesystem::path& file, std::size_t maxSize, std::size_t files);
    ~TraceFileSink() override;
    TraceFileSink(const TraceFileSink&) = delete;
    TraceFileSink& operator=(const TraceFileSink&) = delete;

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

  private:
    [[nodiscard]] std::string NameOf(std::size_t index) const;
    void Open(bool truncate);
    void Follow();
    void Rotate();

    TraceFolder folder_;
    std::string name_;
    std::size_t maxSize_;
    std::size_t files_;
    int fd_ = -1;
    std::size_t size_ = 0;
    FileIdentity identity_;
};

}  // namespace Tolv
