/*
 * Tells whether a server's refusal is aimed at the envelope sender and raises the matching
 * exception. RefusesSender judges a single reply, first by its enhanced status and then by the
 * address its text begins with. SenderReply instead follows the traffic and keeps a refusal that
 * answers MAIL FROM itself.
 */
#include "components/smtp/SenderRefusal.h"

#include <cctype>
#include <string>

#include "components/WireText.h"
#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"
#include "components/smtp/RecipientReplies.h"

namespace Varnok::Components {
namespace {

// The text after the reply code and, where there is one, the enhanced status code.
std::string_view TextOf(std::string_view reply, std::string_view& status) {
    status = {};
    if (reply.size() < 4) return {};
    std::string_view rest = reply.substr(4);
    const auto space = rest.find(' ');
    const std::string_view first = rest.substr(0, space);
    const bool enhanced = first.size() >= 5 && std::isdigit(static_cast<unsigned char>(first[0])) &&
                          first[1] == '.' && first.find_first_not_of("0123456789.") == std::string_view::npos;
    if (!enhanced) return rest;
    status = first;
    return space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
}

bool NamesFirst(std::string_view text, std::string_view address) {
    const std::string quoted = "<" + std::string(address) + ">";
    return text.size() >= quoted.size() && StartsWithNoCase(text, quoted);
}

}  // namespace

bool RefusesSender(std::string_view reply, std::string_view sender, std::string_view recipient) {
    std::string_view status;
    const std::string_view text = TextOf(reply, status);
    // The class digit is left open, so 4.1.8 counts like 5.1.8. The check at index 5 keeps out
    // 5.1.70.
    if (status.size() >= 5 && (status.substr(1, 4) == ".1.7" || status.substr(1, 4) == ".1.8") &&
        (status.size() == 5 || status[5] == '.')) {
        return true;
    }
    // When sender and recipient are the same address the text cannot tell them apart, and the
    // refusal is left to the recipient.
    return !sender.empty() && NamesFirst(text, sender) && !NamesFirst(text, recipient);
}

// Observe replaces a stored refusal but never removes it, so it outlasts later commands until this
// call.
void SenderReply::Clear() noexcept {
    awaiting_ = false;
    reply_.clear();
    refusal_.reset();
}

void SenderReply::Observe(TrafficKind kind, std::string_view bytes) {
    if (kind == TrafficKind::Command) {
        // Any other command ends the wait, so its reply is not taken for the sender's.
        awaiting_ = StartsWithNoCase(bytes, "MAIL FROM:");
        reply_.clear();
        return;
    }
    if (kind != TrafficKind::Response || !awaiting_) return;
    reply_.append(bytes);
    if (bytes.size() >= 4 && bytes[3] == '-') return;
    awaiting_ = false;
    if (!reply_.empty() && (reply_[0] == '4' || reply_[0] == '5')) refusal_ = TrimReply(reply_);
}

void RaiseSenderRefused(std::string_view server, std::string_view sender, std::string_view reply,
                        std::source_location where) {
    // The null sender gets its own wording, as empty brackets alone would look like a missing
    // address.
    const std::string who =
        sender.empty() ? "den leeren Absender <>" : "den Absender <" + std::string(sender) + ">";
    const std::string message =
        "Der Server " + std::string(server) + " hat " + who + " abgelehnt: " + Quoted(reply);
    // The operations report a server's answer by this text; it names the sender, not the recipients.
    throw SmtpServerException(message, message, where);
}

}  // namespace Varnok::Components
