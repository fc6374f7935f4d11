#include <algorithm>

#include "components/BearerLogin.h"
#include "components/PasswordMask.h"
#include "components/WireText.h"
#include "components/failures/MailException.h"
#include "components/imap/ImapSession.h"

namespace Varnok::Components {
namespace {

// Non-synchronizing literals of LITERAL- (RFC 7888) go up to this size.
constexpr std::size_t LiteralMinusLimit = 4096;

bool Offers(const std::vector<std::string>& capabilities, std::string_view name) {
    return std::any_of(capabilities.begin(), capabilities.end(), [name](const std::string& word) {
        return word.size() == name.size() && StartsWithNoCase(word, name);
    });
}

bool IsAtomChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f && std::string_view("(){%*\"\\]").find(c) == std::string_view::npos;
}

// A quoted string holds 7-bit text only (RFC 3501, QUOTED-CHAR); CR and LF never reach here.
bool IsQuotable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

}  // namespace

void ImapSession::LogIn() {
    if (transfer_.Preauthenticated()) return;
    std::vector<std::string> capabilities = transfer_.Capabilities();
    if (capabilities.empty()) {
        Command("CAPABILITY", ReplyKind::Command, [&capabilities](const ImapResponse& response) {
            if (std::vector<std::string> words = ImapCapabilities(response.Text); !words.empty())
                capabilities = std::move(words);
        });
    }
    const std::string server = "IMAP-Server " + transfer_.Host();
    if (transfer_.BearerLogin()) {
        AuthenticateBearer(server, capabilities);
        return;
    }
    const bool saslPlain = Offers(capabilities, "AUTH=PLAIN");
    if (!saslPlain && Offers(capabilities, "LOGINDISABLED")) {
        FailLogin(
            "Der " + server +
            " nimmt Benutzername und Passwort auf dieser Verbindung nicht an (LOGINDISABLED) und bietet "
            "keine Anmeldung mit AUTH=PLAIN an: eine verschlüsselte Verbindung (UseSSL) ist nötig. Das "
            "Passwort wurde nicht gesendet.");
    }
    const std::string tag = "V" + std::to_string(++tags_);
    transfer_.Wire().BeginReply(BoundsFor(ReplyKind::Command), "die Anmeldung");
    const std::string status =
        saslPlain ? AuthenticatePlain(tag, capabilities) : LoginCommand(tag, capabilities);
    if (!StartsWithNoCase(status, "OK")) FailLogin("Anmeldung am " + server + " abgelehnt: " + status);
}

std::string ImapSession::AuthenticatePlain(const std::string& tag,
                                           const std::vector<std::string>& capabilities) {
    WireConnection& wire = transfer_.Wire();
    const std::string credential =
        Base64Encode(std::string(1, '\0') + transfer_.User() + '\0' + transfer_.Password());
    std::string status;
    if (Offers(capabilities, "SASL-IR")) {
        wire.Write(tag + " AUTHENTICATE PLAIN " + credential + "\r\n");
    } else {
        wire.Write(tag + " AUTHENTICATE PLAIN\r\n");
        status = ReadLoginReply(tag, true);
        if (status != "+") return status;
        wire.Write(credential + "\r\n");
    }
    status = ReadLoginReply(tag, true);
    // A further challenge has no answer in PLAIN: the login is cancelled.
    if (status == "+") {
        wire.Write("*\r\n");
        status = ReadLoginReply(tag, false);
    }
    return status;
}

void ImapSession::AuthenticateBearer(const std::string& server,
                                     const std::vector<std::string>& capabilities) {
    const BearerMechanism mechanism =
        PickBearerMechanism(Offers(capabilities, "AUTH=OAUTHBEARER"), Offers(capabilities, "AUTH=XOAUTH2"));
    if (mechanism == BearerMechanism::None) FailLogin(NoBearerMechanismText(server));
    WireConnection& wire = transfer_.Wire();
    const std::string tag = "V" + std::to_string(++tags_);
    wire.BeginReply(BoundsFor(ReplyKind::Command), "die Anmeldung");
    const std::string command = tag + " AUTHENTICATE " + MechanismName(mechanism);
    const std::string response = BearerResponse(mechanism, transfer_.User(), transfer_.Password());
    std::string status;
    if (Offers(capabilities, "SASL-IR")) {
        wire.Write(command + " " + response + "\r\n");
    } else {
        wire.Write(command + "\r\n");
        status = ReadLoginReply(tag, true);
        if (status == "+") wire.Write(response + "\r\n");
    }
    std::string challenge;
    if (status.empty() || status == "+") status = ReadLoginReply(tag, true);
    // A refused token comes as a challenge holding the error; the mechanism's answer to it ends the exchange.
    if (status == "+") {
        challenge = challenge_;
        wire.Write(BearerErrorAnswer(mechanism) + "\r\n");
        status = ReadLoginReply(tag, false);
    }
    if (!StartsWithNoCase(status, "OK")) FailLogin(RefusedTokenText(server, challenge, status));
}

// LOGIN user password, each an atom, a quoted string or, with bytes beyond ASCII, a literal: sent at once
// where the server takes literals without waiting (LITERAL+, LITERAL- up to its limit), else once the server
// asks for it.
std::string ImapSession::LoginCommand(const std::string& tag, const std::vector<std::string>& capabilities) {
    WireConnection& wire = transfer_.Wire();
    const bool literalPlus = Offers(capabilities, "LITERAL+");
    const bool literalMinus = Offers(capabilities, "LITERAL-");
    std::string line = tag + " LOGIN";
    for (const std::string* argument : {&transfer_.User(), &transfer_.Password()}) {
        const std::string& text = *argument;
        if (!text.empty() && std::all_of(text.begin(), text.end(), IsAtomChar)) {
            line += " " + text;
        } else if (IsQuotable(text)) {
            line += " " + Quoted(text);
        } else {
            const bool waits = !literalPlus && !(literalMinus && text.size() <= LiteralMinusLimit);
            line += " {" + std::to_string(text.size()) + (waits ? "}" : "+}") + "\r\n";
            if (waits) {
                wire.Write(line);
                line.clear();
                if (std::string status = ReadLoginReply(tag, true); status != "+") return status;
            }
            line += text;
        }
    }
    wire.Write(line + "\r\n");
    return ReadLoginReply(tag, false);
}

std::string ImapSession::ReadLoginReply(const std::string& tag, bool continuation) {
    WireConnection& wire = transfer_.Wire();
    for (;;) {
        std::string_view line = wire.ReadLine(WireConnection::Line::Response);
        if (line.size() > tag.size() && line.starts_with(tag) && line[tag.size()] == ' ')
            return std::string(line.substr(tag.size() + 1));
        if (continuation && (line == "+" || line.starts_with("+ "))) {
            challenge_ = line.size() > 2 ? std::string(line.substr(2)) : std::string();
            return "+";
        }
        // An untagged response on the way: its literals are read past.
        for (auto literal = AnnouncedLiteral(line); literal; literal = AnnouncedLiteral(line)) {
            std::string ignored;
            wire.ReadBytes(*literal, ignored);
            line = wire.ReadLine(WireConnection::Line::Response);
        }
    }
}

void ImapSession::FailLogin(const std::string& text) {
    try {
        const std::string tag = "V" + std::to_string(++tags_);
        transfer_.Wire().Write(tag + " LOGOUT\r\n");
        transfer_.Wire().BeginReply(BoundsFor(ReplyKind::Command), "den Befehl LOGOUT");
        (void)ReadLoginReply(tag, false);
    } catch (const std::exception&) {
        // The server may already have gone: the refusal is what counts.
    }
    // The server's words may quote what it was sent for the password.
    const std::string words = PasswordMask(transfer_.User(), transfer_.Password()).MaskQuoted(text);
    transfer_.Abandon();
    throw MailServerException(words);
}

}  // namespace Varnok::Components
