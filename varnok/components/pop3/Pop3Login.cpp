#include <algorithm>

#include "components/PasswordMask.h"
#include "components/WireText.h"
#include "components/failures/MailException.h"
#include "components/pop3/Pop3Session.h"

namespace Varnok::Components {
namespace {

// "SASL PLAIN LOGIN" in the CAPA reply (RFC 2449, RFC 5034).
bool OffersSaslPlain(const std::vector<std::string>& capabilities) {
    return std::any_of(capabilities.begin(), capabilities.end(), [](const std::string& line) {
        if (!StartsWithNoCase(line, "SASL ")) return false;
        for (std::string_view rest = std::string_view(line).substr(5); !rest.empty();) {
            const auto space = rest.find(' ');
            const std::string_view word = rest.substr(0, space);
            if (word.size() == 5 && StartsWithNoCase(word, "PLAIN")) return true;
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        return false;
    });
}

}  // namespace

void Pop3Session::LogIn() {
    const std::string& user = transfer_.User();
    const std::string& password = transfer_.Password();
    WireConnection& wire = transfer_.Wire();
    std::string refusal;
    if (OffersSaslPlain(transfer_.Capabilities())) {
        // Without an initial response: a long credential stays within the 255 octets of a command line.
        wire.Write("AUTH PLAIN\r\n");
        wire.BeginReply(BoundsFor(ReplyKind::Command), "die Anmeldung");
        std::string_view line = wire.ReadLine(WireConnection::Line::Response);
        if (!line.starts_with("+ ") && line != "+") FailLogin(line.empty() ? "(leer)" : std::string(line));
        wire.Write(Base64Encode(std::string(1, '\0') + user + '\0' + password) + "\r\n");
        (void)ReadReply(false, ReplyKind::Command, &refusal);
        if (!refusal.empty()) FailLogin(refusal);
        return;
    }
    // USER and PASS (RFC 1939), also where CAPA did not answer: the server's refusal then says why.
    for (const std::string& command : {"USER " + user, "PASS " + password}) {
        wire.Write(command + "\r\n");
        (void)ReadReply(false, ReplyKind::Command, &refusal);
        if (!refusal.empty()) FailLogin(refusal);
    }
}

void Pop3Session::FailLogin(const std::string& refusal) {
    try {
        transfer_.Wire().Write("QUIT\r\n");
        std::string ignored;
        (void)ReadReply(false, ReplyKind::Command, &ignored);
    } catch (const std::exception&) {
        // The server may already have gone: the refusal is what counts.
    }
    // The server's words may quote what it was sent for the password.
    const std::string words = PasswordMask(transfer_.User(), transfer_.Password()).MaskQuoted(refusal);
    transfer_.Abandon();
    throw MailServerException("Anmeldung am POP3-Server " + transfer_.Host() + " abgelehnt: " + words);
}

}  // namespace Varnok::Components
