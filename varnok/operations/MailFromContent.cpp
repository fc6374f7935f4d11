/*
 * Translates a content record into the component's mail. Fields that are missing or empty are
 * mostly skipped, which leaves the mail as it was constructed; the text body is set in any case,
 * if need be to an empty string.
 */
#include "operations/MailFromContent.h"

#include "components/failures/MailException.h"

namespace Varnok {
namespace {

bool Given(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// Takes the first address when the text holds several. With none it throws, which DoSendMail turns
// into its error text.
Components::MailAddress SenderOf(const std::string& from) {
    const Components::AddressCollection parsed(from);
    if (parsed.Empty()) throw Components::MailException("Die Absenderadresse ist ungültig: " + from);
    return parsed.Addresses().front();
}

}  // namespace

Components::SmtpMail MailFromContent(const SendMail::MailContentInfo& content) {
    Components::SmtpMail mail;
    if (Given(content.From)) mail.From = SenderOf(*content.From);
    if (Given(content.To)) mail.To = Components::AddressCollection(*content.To);
    if (Given(content.CC)) mail.Cc = Components::AddressCollection(*content.CC);
    if (Given(content.BCC)) mail.Bcc = Components::AddressCollection(*content.BCC);
    mail.TextBody = content.TextBody.value_or("");
    // Both the flag and a non-empty body are needed; an HTML body without the flag is ignored.
    if (content.HtmlMail && Given(content.HTMLBody)) mail.HtmlBody = *content.HTMLBody;
    mail.Subject = content.Subject;
    // The host's order is normal, low, high; the component's is normal, high, low.
    switch (content.Wichtigkeit) {
        case 0: mail.Priority = Components::SmtpMail::PriorityNormal; break;
        case 1: mail.Priority = Components::SmtpMail::PriorityLow; break;
        case 2: mail.Priority = Components::SmtpMail::PriorityHigh; break;
        // A value outside 0 to 2, such as 7, leaves the priority the mail was constructed with.
        default: break;
    }
    if (content.Emfangsbestaetigung) mail.ReadReceipt = true;
    return mail;
}

}  // namespace Varnok
