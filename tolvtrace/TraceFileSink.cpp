#include "TraceFileSink.h"

namespace Tolv {

TraceFileSink::TraceFileSink(const std::filesystem::path& file, std::size_t maxSize, std::size_t files)
    : folder_(file.parent_path()), name_(file.filename().string()), maxSize_(maxSize), files_(files) {
    Open(false);
}

TraceFileSink::~TraceFileSink() {
    if (fd_ >= 0) TraceFolder::Close(fd_);
}

// "trace.log", "trace.1.log", "trace.2.log", ...
std::string TraceFileSink::NameOf(std::size_t index) const {
    if (index == 0) return name_;
    const std::filesystem::path name(name_);
    return name.stem().string() + "." + std::to_string(index) + name.extension().string();
}

void TraceFileSink::Open(bool truncate) {
    fd_ = folder_.OpenForAppend(name_, truncate);
    FileIdentity seen;
    const bool known = TraceFolder::Identify(fd_, seen);
    size_ = known ? static_cast<std::size_t>(seen.Size) : 0;
    identity_ = known ? seen : FileIdentity{};
}

// Another writer of the file may have rotated it, or written to it, since this one's last entry.
void TraceFileSink::Follow() {
    FileIdentity seen;
    if (fd_ >= 0 && folder_.Look(name_, seen) && seen.SameFile(identity_)) {
        if (seen.Regular) size_ = static_cast<std::size_t>(seen.Size);
        return;
    }
    if (fd_ >= 0) TraceFolder::Close(fd_);
    fd_ = -1;
    Open(false);
}

void TraceFileSink::Rotate() {
    TraceFolder::Close(fd_);
    fd_ = -1;
    for (std::size_t index = files_; index > 0; --index) folder_.Rename(NameOf(index - 1), NameOf(index));
    // Had the rename failed, the file still starts anew, so it stays within its size.
    Open(true);
}

void TraceFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    const TraceFolder::Exclusive alone(folder_);
    // After a failed rotation (a full disk, say) the next entry tries again.
    Follow();
    if (size_ > 0 && size_ + formatted.size() > maxSize_) Rotate();
    TraceFolder::WriteAll(fd_, formatted.data(), formatted.size());
    size_ += formatted.size();
}

}  // namespace Tolv
