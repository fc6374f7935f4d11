#include <algorithm>

#include "components/BearerLogin.h"
#include "components/PasswordMask.h"
#include "components/WireText.h"
#include "components/failures/MailException.h"
#include "components/pop3/Pop3Session.h"

namespace Varnok::Components {
namespace {

// A command line's limit, CR LF included (RFC 2449).
constexpr std::size_t MostCommandOctets = 255;

// The mechanism in the CAPA reply's "SASL PLAIN LOGIN ..." (RFC 2449, RFC 5034).
bool OffersSasl(const std::vector<std::string>& capabilities, std::string_view mechanism) {
    return std::any_of(capabilities.begin(), capabilities.end(), [mechanism](const std::string& line) {
        if (!StartsWithNoCase(line, "SASL ")) return false;
        for (std::string_view rest = std::string_view(line).substr(5); !rest.empty();) {
            const auto space = rest.find(' ');
            const std::string_view word = rest.substr(0, space);
            if (word.size() == mechanism.size() && StartsWithNoCase(word, mechanism)) return true;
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
    if (transfer_.BearerLogin()) {
        BearerLogIn();
        return;
    }
    if (OffersSasl(transfer_.Capabilities(), "PLAIN")) {
        const std::string response = Base64Encode(std::string(1, '\0') + user + '\0' + password);
        const std::string withResponse = "AUTH PLAIN " + response + "\r\n";
        if (withResponse.size() <= MostCommandOctets) {
            // The initial response in the command (RFC 5034) saves a round trip.
            wire.Write(withResponse);
        } else {
            // A long credential would not fit a command line: it follows the server's empty challenge.
            wire.Write("AUTH PLAIN\r\n");
            wire.BeginReply(BoundsFor(ReplyKind::Command), "die Anmeldung");
            std::string_view line = wire.ReadLine(WireConnection::Line::Response);
            if (!line.starts_with("+ ") && line != "+")
                FailLogin(line.empty() ? "(leer)" : std::string(line));
            wire.Write(response + "\r\n");
        }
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

// Without an initial response, as the plain login: a token is longer than a command line may be.
void Pop3Session::BearerLogIn() {
    const std::string server = "POP3-Server " + transfer_.Host();
    const BearerMechanism mechanism = PickBearerMechanism(OffersSasl(transfer_.Capabilities(), "OAUTHBEARER"),
                                                          OffersSasl(transfer_.Capabilities(), "XOAUTH2"));
    if (mechanism == BearerMechanism::None) FailLogin(NoBearerMechanismText(server), true);
    WireConnection& wire = transfer_.Wire();
    wire.Write("AUTH " + std::string(MechanismName(mechanism)) + "\r\n");
    wire.BeginReply(BoundsFor(ReplyKind::Command), "die Anmeldung");
    std::string line(wire.ReadLine(WireConnection::Line::Response));
    if (!line.starts_with("+ ") && line != "+") FailLogin(line.empty() ? "(leer)" : line);
    wire.Write(BearerResponse(mechanism, transfer_.User(), transfer_.Password()) + "\r\n");
    line = wire.ReadLine(WireConnection::Line::Response);
    if (line.starts_with("+OK")) return;
    std::string challenge;
    // A refused token comes as a challenge holding the error; the mechanism's answer to it ends the exchange.
    if (line.starts_with("+ ") || line == "+") {
        challenge = line.substr(std::min<std::size_t>(2, line.size()));
        wire.Write(BearerErrorAnswer(mechanism) + "\r\n");
        std::string refusal;
        (void)ReadReply(false, ReplyKind::Command, &refusal);
        if (refusal.empty()) return;
        line = refusal;
    }
    FailLogin(RefusedTokenText(server, challenge, line), true);
}

void Pop3Session::FailLogin(const std::string& refusal, bool ownText) {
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
    if (ownText) throw MailServerException(words);
    throw MailServerException("Anmeldung am POP3-Server " + transfer_.Host() + " abgelehnt: " + words);
}

}  // namespace Varnok::Components
