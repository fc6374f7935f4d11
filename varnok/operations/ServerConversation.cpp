#include "operations/ServerConversation.h"

namespace Varnok {

void ServerConversation::Capture(std::string_view bytes) {
    // A line from the wire brings its own end; the unit is the line, so it is not ended twice.
    if (bytes.ends_with("\r\n")) {
        bytes.remove_suffix(2);
    } else if (bytes.ends_with('\n')) {
        bytes.remove_suffix(1);
    }
    text_ += AsciiUnit(bytes);
    text_ += "\r\n";
}

std::string ServerConversation::CompletedFailure(
    const std::string& reason, const std::string& summary,
    const std::function<std::optional<std::string>()>& clientLog) const noexcept {
    try {
        std::optional<std::string> conversation = text_;
        if (conversation->empty()) conversation = clientLog();
        return CompletedErrorText(reason, summary, conversation);
    } catch (...) {
        return reason;
    }
}

std::string AsciiUnit(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) text += static_cast<unsigned char>(c) > 127 ? '?' : c;
    return text;
}

std::string CompletedErrorText(const std::string& reason, const std::string& summary,
                               const std::optional<std::string>& conversation) {
    std::string text = reason + "\r\n\r\nAktuelle Parameter:\r\n" + summary;
    if (conversation && !conversation->empty()) text += "\r\n\r\nKommunikation:\r\n" + *conversation;
    return text;
}

}  // namespace Varnok
