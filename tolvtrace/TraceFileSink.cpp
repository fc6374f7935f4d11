#include "TraceFileSink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Tolv {

TraceFileSink::TraceFileSink(const std::filesystem::path& file, std::size_t maxSize, std::size_t files)
    : folder_(file.parent_path()), name_(file.filename().string()), maxSize_(maxSize), files_(files) {
    Open(false);
}

TraceFileSink::~TraceFileSink() {
    if (fd_ >= 0) ::close(fd_);
}

// "trace.log", "trace.1.log", "trace.2.log", ...
std::string TraceFileSink::NameOf(std::size_t index) const {
    if (index == 0) return name_;
    const std::filesystem::path name(name_);
    return name.stem().string() + "." + std::to_string(index) + name.extension().string();
}

void TraceFileSink::Open(bool truncate) {
    fd_ = folder_.OpenForAppend(name_, truncate);
    struct stat seen {};
    const bool known = ::fstat(fd_, &seen) == 0;
    size_ = known && S_ISREG(seen.st_mode) ? static_cast<std::size_t>(seen.st_size) : 0;
    device_ = known ? seen.st_dev : 0;
    inode_ = known ? seen.st_ino : 0;
}

// Another writer of the file may have rotated it, or written to it, since this one's last entry.
void TraceFileSink::Follow() {
    struct stat seen {};
    if (fd_ >= 0 && folder_.Look(name_, seen) && seen.st_dev == device_ && seen.st_ino == inode_) {
        if (S_ISREG(seen.st_mode)) size_ = static_cast<std::size_t>(seen.st_size);
        return;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    Open(false);
}

void TraceFileSink::Rotate() {
    ::close(fd_);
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
    const char* data = formatted.data();
    std::size_t left = formatted.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw std::system_error(errno, std::generic_category(), "write");
        data += written;
        left -= static_cast<std::size_t>(written);
        size_ += static_cast<std::size_t>(written);
    }
}

}  // namespace Tolv
