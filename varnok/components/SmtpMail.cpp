#include "components/SmtpMail.h"

#include <utility>

namespace Varnok::Components {

void SmtpMail::AddAttachment(const std::filesystem::path& file) {
    attachments_.push_back(Attachment{file.filename().string(), file, {}});
}

void SmtpMail::AddAttachment(std::string name, std::string bytes) {
    attachments_.push_back(Attachment{std::move(name), std::nullopt, std::move(bytes)});
}

}  // namespace Varnok::Components
