/*
 * Matches each RCPT command seen in the traffic with the reply that follows it and passes refusals
 * to a handler. A command decides which reply is awaited, response lines are gathered until the
 * last one, and only then is the verdict taken. Watch drops the state of the previous connection,
 * so a new one starts with it.
 */
#include "components/smtp/RecipientReplies.h"

#include <cctype>

#include "components/WireText.h"

namespace Varnok::Components {
namespace {

std::string RecipientOf(std::string_view command) {
    const auto open = command.find('<');
    const auto close = command.rfind('>');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
    return std::string(command.substr(open + 1, close - open - 1));
}

}  // namespace

std::string TrimReply(std::string_view reply) {
    while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n')) reply.remove_suffix(1);
    return std::string(reply);
}

void RecipientReplies::Watch(RefusedHandler onRefused) {
    onRefused_ = std::move(onRefused);
    pending_.reset();
    reply_.clear();
    refused_ = 0;
    lastReply_.clear();
    replyOpen_ = false;
    quitting_ = false;
}

void RecipientReplies::Observe(TrafficKind kind, std::string_view bytes) {
    if (kind == TrafficKind::Command) {
        quitting_ = StartsWithNoCase(bytes, "QUIT");
        // A reply belongs to its command: a step that gets none must not inherit the previous step's reply.
        if (!quitting_) {
            lastReply_.clear();
            replyOpen_ = false;
        }
        pending_.reset();
        reply_.clear();
        if (StartsWithNoCase(bytes, "RCPT TO:")) pending_ = RecipientOf(bytes);
        return;
    }
    if (kind != TrafficKind::Response) return;
    const bool continued = bytes.size() >= 4 && bytes[3] == '-';
    if (!quitting_) {
        if (!replyOpen_) lastReply_.clear();
        lastReply_.append(bytes);
        replyOpen_ = continued;
    }
    if (!pending_) return;
    reply_.append(bytes);
    if (continued) return;
    // Taken out before the handler runs, so a reply is counted once.
    const std::string recipient = std::move(*pending_);
    pending_.reset();
    // Anything but a 2xx reply counts as refused, with or without a handler.
    if (!reply_.empty() && reply_[0] != '2') {
        ++refused_;
        if (onRefused_) onRefused_(TrimReply(reply_), recipient);
    }
}

}  // namespace Varnok::Components
