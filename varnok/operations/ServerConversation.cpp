#include "operations/ServerConversation.h"

#include "components/failures/QuotedText.h"

namespace Varnok {
namespace {

// A long conversation keeps its latest part, where a failure stands; a short one stays whole.
constexpr std::size_t MostKept = 64 * 1024;
constexpr std::string_view LeftOut = "[...]\r\n";

// Cut at a line end, and only once twice the part is there, so each byte is moved about once.
void KeepTail(std::string& text) {
    if (text.size() <= 2 * MostKept) return;
    const std::size_t lineEnd = text.find("\r\n", text.size() - MostKept);
    if (lineEnd == std::string::npos) return;
    text.replace(0, lineEnd + 2, LeftOut);
}

}  // namespace

void ServerConversation::Capture(std::string_view bytes, Direction direction) {
    // A line from the wire brings its own end; the unit is the line, so it is not ended twice.
    if (bytes.ends_with("\r\n")) {
        bytes.remove_suffix(2);
    } else if (bytes.ends_with('\n')) {
        bytes.remove_suffix(1);
    }
    // A server's line of many megabytes is still one line of the conversation: its start, and how long it
    // was.
    std::string unit = AsciiUnit(bytes.substr(0, Components::MostQuoted));
    if (bytes.size() > Components::MostQuoted)
        unit += Components::CutNote(Components::MostQuoted, bytes.size());
    text_ += unit;
    text_ += "\r\n";
    KeepTail(text_);

    // A reply of several lines is one unit: each of its lines gets the mark.
    const std::string_view mark = direction == Direction::Sent ? "C: " : "S: ";
    std::string_view rest(unit);
    while (true) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        traceText_ += mark;
        traceText_ += line;
        traceText_ += "\r\n";
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    KeepTail(traceText_);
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
