#include "components/smtp/SmtpTranscript.h"

#include "components/failures/QuotedText.h"

namespace Varnok::Components {
namespace {

// A send to many recipients would keep every reply: the transcript keeps its latest part, where a failure
// stands; a short conversation stays whole.
constexpr std::size_t TranscriptKept = 64 * 1024;

}  // namespace

void SmtpTranscript::Add(TrafficKind kind, std::string_view bytes) {
    switch (kind) {
        case TrafficKind::DataOut: dataBytes_ += bytes.size(); return;
        case TrafficKind::DataIn: return;
        case TrafficKind::Command: AddLine("> ", bytes); return;
        case TrafficKind::Response: AddLine("< ", bytes); return;
        case TrafficKind::Info: AddLine("* ", bytes); return;
    }
}

std::string SmtpTranscript::DataLine() const {
    return dataBytes_ == 0 ? std::string()
                           : "> [" + std::to_string(dataBytes_) + " Bytes Nachrichtendaten]\r\n";
}

void SmtpTranscript::AddLine(std::string_view prefix, std::string_view bytes) {
    text_ += DataLine();
    dataBytes_ = 0;
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
    text_ += prefix;
    text_ += Quoted(bytes);
    text_ += "\r\n";
    // Cut at a line end, and only once twice the part is there, so each byte is moved about once.
    if (text_.size() > 2 * TranscriptKept) {
        if (const auto lineEnd = text_.find("\r\n", text_.size() - TranscriptKept);
            lineEnd != std::string::npos)
            text_.replace(0, lineEnd + 2, "[...]\r\n");
    }
}

std::string SmtpTranscript::Text() const {
    return text_ + DataLine();
}

}  // namespace Varnok::Components
