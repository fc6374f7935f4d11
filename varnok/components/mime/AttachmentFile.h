#pragma once

#include <cstdint>
#include <filesystem>

#include "components/mime/GMime.h"

namespace Varnok::Components {

// An attachment file open for reading, closed when this goes. Throws MailException with a German text where
// the file cannot be opened or is no regular file.
class OpenAttachment {
  public:
    explicit OpenAttachment(const std::filesystem::path& file);
    ~OpenAttachment();
    OpenAttachment(const OpenAttachment&) = delete;
    OpenAttachment& operator=(const OpenAttachment&) = delete;

    [[nodiscard]] int Descriptor() const noexcept { return fd_; }
    [[nodiscard]] std::uint64_t Size() const noexcept { return size_; }

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// A file attachment's content as GMime reads it: the file is opened at the first read and closed at its end,
// so a mail with many attachments holds one of them open at a time, while it is written (and at most one
// more, briefly, for the head that names a later one's type).
GObjectPtr<GMimeStream> AttachmentFileStream(const std::filesystem::path& file);

}  // namespace Varnok::Components
