#include "components/mime/MessageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "components/failures/MailException.h"
#include "components/failures/SystemErrorText.h"
#include "components/system/Files.h"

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
    fd_ = Files::OpenTemporary(directory);
    if (fd_ < 0) throw MailException("Temporäre Datei für die Nachricht nicht anlegbar: " + SystemError());
}

TempFileMessage::~TempFileMessage() {
    if (writer_.joinable()) {
        fill_->Cancel();
        writer_.join();
    }
    if (fd_ >= 0) Files::Close(fd_);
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
    const int copy = Files::Duplicate(fd_);
    if (copy < 0)
        throw MailException("Temporäre Datei für die Nachricht nicht beschreibbar: " + SystemError());
    return copy;
}

std::size_t TempFileMessage::Read(char* buffer, std::size_t size) {
    if (size == 0) return 0;
    if (fill_) {
        const std::uint64_t available = fill_->WaitBeyond(offset_);
        if (available <= offset_) return 0;
        if (available - offset_ < size) size = static_cast<std::size_t>(available - offset_);
    }
    const long long got = Files::ReadAt(fd_, buffer, size, offset_);
    if (got < 0) throw MailException("Die Nachricht ist nicht lesbar: " + SystemError());
    offset_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

std::uint64_t TempFileMessage::Size() const {
    if (fill_) return fill_->WaitForEnd();
    std::uint64_t size = 0;
    if (!Files::RegularFileSize(fd_, size))
        throw MailException("Die Größe der Nachricht ist unbekannt: " + SystemError());
    return size;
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
