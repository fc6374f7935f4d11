#include "components/smtp/SmtpLogin.h"

#include <cctype>

#include "components/WireText.h"
#include "components/curl/CurlFailure.h"

namespace Varnok::Components {
namespace {

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

}  // namespace

void SmtpLogin::Observe(TrafficKind kind, std::string_view bytes) {
    // libcurl gives up before any AUTH when no offered mechanism is one it may take, and drops the connection
    // as it does after a refusal.
    if (kind == TrafficKind::Info && bytes == NoKnownLoginFact) {
        refused_ = true;
        return;
    }
    if (kind == TrafficKind::Command) {
        // A greeting starts the session afresh, also the second one after STARTTLS.
        greeting_ = StartsWithNoCase(bytes, "EHLO") || StartsWithNoCase(bytes, "HELO");
        if (greeting_) {
            tried_ = loggedIn_ = refused_ = smtpUtf8_ = false;
            offered_.clear();
            challenge_.clear();
            extensions_.clear();
            firstReplyLine_ = true;
        }
        authorizing_ = authorizing_ || StartsWithNoCase(bytes, "AUTH ");
        tried_ = tried_ || authorizing_;
        return;
    }
    if (kind != TrafficKind::Response) return;
    const std::string_view line = WithoutLineEnd(bytes);
    const bool last = line.size() < 4 || line[3] != '-';
    if (greeting_ && line.size() > 4) {
        const std::string_view keyword = line.substr(4);
        // The first line greets by name; the others name an extension each.
        if (!firstReplyLine_) extensions_.emplace_back(keyword.substr(0, keyword.find(' ')));
        firstReplyLine_ = false;
        if (StartsWithNoCase(keyword, "AUTH ") || StartsWithNoCase(keyword, "AUTH=")) {
            offered_ = std::string(keyword.substr(5));
        }
        smtpUtf8_ = smtpUtf8_ ||
                    (StartsWithNoCase(keyword, "SMTPUTF8") && (keyword.size() == 8 || keyword[8] == ' '));
    }
    if (authorizing_ && line.starts_with("334 ")) challenge_ = std::string(line.substr(4));
    if (authorizing_ && last && !line.starts_with("334")) {
        authorizing_ = false;
        loggedIn_ = line.starts_with("2");
        refused_ = !loggedIn_;
    }
}

bool SmtpLogin::Offers(std::string_view keyword) const {
    for (const auto& extension : extensions_) {
        if (extension.size() == keyword.size() && StartsWithNoCase(extension, keyword)) return true;
    }
    return false;
}

}  // namespace Varnok::Components
