#include "MessageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../failures/MailException.h"

namespace Varnok::Components {
namespace {

std::string SystemError() { return std::strerror(errno); }

}  // namespace

TempFileMessage::TempFileMessage() {
    std::error_code ignored;
    auto directory = std::filesystem::temp_directory_path(ignored);
    if (directory.empty()) directory = "/tmp";
    std::string pattern = (directory / "varnok-mail-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throw MailException("Temporäre Datei für die Nachricht nicht anlegbar: " + SystemError());
    ::unlink(name.data());
}

TempFileMessage::~TempFileMessage() {
    if (fd_ >= 0) ::close(fd_);
}

int TempFileMessage::DuplicateDescriptor() const {
    const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) throw MailException("Temporäre Datei für die Nachricht nicht beschreibbar: " + SystemError());
    return copy;
}

std::size_t TempFileMessage::Read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(offset_));
        if (got >= 0) {
            offset_ += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) throw MailException("Die Nachricht ist nicht lesbar: " + SystemError());
    }
}

std::uint64_t TempFileMessage::Size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) throw MailException("Die Größe der Nachricht ist unbekannt: " + SystemError());
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t MemoryMessage::Read(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, bytes_.size() - offset_);
    std::memcpy(buffer, bytes_.data() + offset_, n);
    offset_ += n;
    return n;
}

}  // namespace Varnok::Components
