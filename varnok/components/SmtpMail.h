#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "components/AddressCollection.h"

namespace Varnok::Components {

// One outgoing message. The MIME form is made when it is sent, so file attachments are read then,
// streamed, and never held whole in memory.
class SmtpMail {
  public:
    static constexpr int PriorityNormal = 0;
    static constexpr int PriorityHigh = 1;
    static constexpr int PriorityLow = 2;

    struct Attachment {
        std::string Name;                           // as shown to the recipient
        std::optional<std::filesystem::path> File;  // read when the message is written
        std::string Bytes;                          // when File is absent
    };

    std::optional<MailAddress> From;
    AddressCollection To;
    AddressCollection Cc;
    AddressCollection Bcc;
    // Envelope recipients beyond To/Cc/Bcc (the EWS probe uses only these).
    AddressCollection Recipients;
    std::optional<std::string> Subject;
    std::string TextBody;
    std::optional<std::string> HtmlBody;
    std::optional<int> Priority;
    bool ReadReceipt = false;

    void AddAttachment(const std::filesystem::path& file);
    // A name longer than MostAttachmentName bytes is refused.
    void AddAttachment(std::string name, std::string bytes);
    static constexpr std::size_t MostAttachmentName = 1024;
    [[nodiscard]] const std::vector<Attachment>& Attachments() const noexcept { return attachments_; }

  private:
    std::vector<Attachment> attachments_;
};

}  // namespace Varnok::Components
