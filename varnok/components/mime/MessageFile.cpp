/*
 * Holds a message for its reader, either in an unnamed temporary file or in memory. Duplicated
 * descriptors share one file position, so the file's reader uses pread with an offset of its own
 * and does not disturb the writer. While a background writer is in use, MessageFill tells how far
 * the reader may go; otherwise the file itself marks the end.
 */
#include "components/mime/MessageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "components/failures/MailException.h"
#include "components/failures/SystemErrorText.h"

namespace Varnok::Components {
namespace {

std::string SystemError() {
    return SystemErrorText(errno);
}

}  // namespace

TempFileMessage::TempFileMessage() {
    std::error_code ignored;
    auto directory = std::filesystem::temp_directory_path(ignored);
    if (directory.empty()) directory = "/tmp";
    std::string pattern = (directory / "varnok-mail-XXXXXX").string();
    // mkostemp writes the chosen name over the X's, so it needs a writable copy that ends in a
    // null byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throw MailException("Temporäre Datei für die Nachricht nicht anlegbar: " + SystemError());
    ::unlink(name.data());
}

TempFileMessage::~TempFileMessage() {
    if (writer_.joinable()) {
        // Cancelled before the join, so that the writer stops at its next write to the file
        // instead of finishing the message first.
        fill_->Cancel();
        writer_.join();
    }
    if (fd_ >= 0) ::close(fd_);
}

void TempFileMessage::Fill(const MessageWriter& writer) {
    MessageFill fill(DuplicateDescriptor());
    // The writer runs on this thread; the wait after it is there to rethrow its failure.
    RunMessageWriter(writer, fill);
    (void)fill.WaitForEnd();
}

void TempFileMessage::FillInBackground(const MessageWriter& writer) {
    if (fill_) throw MailException("Die Nachricht wird schon geschrieben");
    fill_ = std::make_unique<MessageFill>(DuplicateDescriptor());
    try {
        // The thread gets its own copy of the writer, since the caller's may be gone before it
        // ends. The plain pointer stays valid because the destructor joins the thread before fill_
        // is freed.
        writer_ = std::thread([writer, fill = fill_.get()] { RunMessageWriter(writer, *fill); });
    } catch (const std::system_error&) {
        // No thread to be had: the message is written before it is sent.
        fill_.reset();
        // With fill_ empty again, Read and Size go by the file alone.
        Fill(writer);
    }
}

int TempFileMessage::DuplicateDescriptor() const {
    const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        throw MailException("Temporäre Datei für die Nachricht nicht beschreibbar: " + SystemError());
    return copy;
}

std::size_t TempFileMessage::Read(char* buffer, std::size_t size) {
    if (size == 0) return 0;
    if (fill_) {
        const std::uint64_t available = fill_->WaitBeyond(offset_);
        if (available <= offset_) return 0;
        // Reads no further than the writer has come: with 300 bytes written, an offset of 256 and
        // 100 asked for, 44 are read.
        if (available - offset_ < size) size = static_cast<std::size_t>(available - offset_);
    }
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
    if (fill_) return fill_->WaitForEnd();
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        throw MailException("Die Größe der Nachricht ist unbekannt: " + SystemError());
    return static_cast<std::uint64_t>(info.st_size);
}

// Gives no size after a background fill was started, even once it is done, so that asking does not
// wait for the writer.
std::optional<std::uint64_t> TempFileMessage::KnownSize() const {
    if (fill_) return std::nullopt;
    return Size();
}

std::size_t MemoryMessage::Read(char* buffer, std::size_t size) {
    // The offset never passes the end, so the subtraction cannot wrap; at the end the result is 0.
    const std::size_t n = std::min(size, bytes_.size() - offset_);
    std::memcpy(buffer, bytes_.data() + offset_, n);
    offset_ += n;
    return n;
}

}  // namespace Varnok::Components
