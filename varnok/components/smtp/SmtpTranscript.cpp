#include "components/smtp/SmtpTranscript.h"

namespace Varnok::Components {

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
    text_.append(bytes);
    text_ += "\r\n";
}

std::string SmtpTranscript::Text() const {
    return text_ + DataLine();
}

}  // namespace Varnok::Components
