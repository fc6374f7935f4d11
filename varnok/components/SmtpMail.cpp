#include "components/SmtpMail.h"

#include <utility>

#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"
#include "components/system/Utf8Path.h"

namespace Varnok::Components {

void SmtpMail::AddAttachment(const std::filesystem::path& file) {
    attachments_.push_back(Attachment{Utf8Text(file.filename()), file, {}});
}

void SmtpMail::AddAttachment(std::string name, std::string bytes) {
    // No file system keeps a name of more than 255 bytes; a name of megabytes would only grow in its encoded
    // header forms until memory runs out.
    if (name.size() > MostAttachmentName) {
        throw MailException("Der Name des Anhangs ist länger als " + std::to_string(MostAttachmentName) +
                            " Bytes und wird abgelehnt: " + Quoted(name, 80));
    }
    attachments_.push_back(Attachment{std::move(name), std::nullopt, std::move(bytes)});
}

}  // namespace Varnok::Components
