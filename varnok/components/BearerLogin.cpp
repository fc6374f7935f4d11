#include "components/BearerLogin.h"

#include <array>

#include "components/PasswordMask.h"
#include "components/json/JsonObject.h"

namespace Varnok::Components {
namespace {

// A server's error names a status and a scope in a few words; more is not an error description.
constexpr std::size_t ChallengeLimit = 4096;
constexpr std::size_t ValueLimit = 200;
// A byte that stands for no six bits of base64.
constexpr unsigned char NoValue = 0xFF;

// The error object a server sends after a refused token (RFC 7628: status, scope, openid-configuration):
// cut by our bound it keeps what came before the cut; nested values are passed over to a few levels.
constexpr JsonRules ErrorObjectRules{.DepthLimit = 9, .Lenient = true};

// A member of the server's error as shown: printable ASCII only, bounded.
std::string Shown(const JsonObject& error, std::string_view name) {
    std::string shown;
    for (const char c : error.Text(name).value_or(""))
        if (c >= 0x20 && c < 0x7f && shown.size() < ValueLimit) shown += c;
    return shown;
}

}  // namespace

std::string Base64Decode(std::string_view text) {
    // Each character's six bits; a byte outside the alphabet (white space, a line break) is passed over.
    static constexpr auto values = [] {
        std::array<unsigned char, 256> table{};
        table.fill(NoValue);
        constexpr std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i)
            table.at(static_cast<unsigned char>(alphabet[i])) = static_cast<unsigned char>(i);
        return table;
    }();
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    unsigned bits = 0;
    unsigned held = 0;
    for (const char c : text) {
        if (c == '=') break;  // the padding ends the data
        const unsigned char value = values.at(static_cast<unsigned char>(c));
        if (value == NoValue) continue;
        bits = ((bits << 6U) | static_cast<unsigned>(value)) & 0xFFFFFFU;
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xFFU);
        }
    }
    return bytes;
}

BearerMechanism PickBearerMechanism(bool offersOAuthBearer, bool offersXOAuth2) {
    if (offersOAuthBearer) return BearerMechanism::OAuthBearer;
    return offersXOAuth2 ? BearerMechanism::XOAuth2 : BearerMechanism::None;
}

const char* MechanismName(BearerMechanism mechanism) {
    return mechanism == BearerMechanism::OAuthBearer ? "OAUTHBEARER" : "XOAUTH2";
}

std::string BearerResponse(BearerMechanism mechanism, std::string_view user, std::string_view token) {
    const std::string u(user);
    const std::string bearer = "auth=Bearer " + std::string(token) + "\x01\x01";
    // OAUTHBEARER's GS2 header names the user; "," and "=" in it are escaped as "=2C" and "=3D".
    std::string escaped;
    for (const char c : u) escaped += c == ',' ? "=2C" : c == '=' ? "=3D" : std::string(1, c);
    return Base64Encode(mechanism == BearerMechanism::OAuthBearer ? "n,a=" + escaped + ",\x01" + bearer
                                                                  : "user=" + u + "\x01" + bearer);
}

std::string BearerErrorAnswer(BearerMechanism mechanism) {
    return mechanism == BearerMechanism::OAuthBearer ? Base64Encode("\x01") : std::string();
}

std::string RefusedTokenText(std::string_view server, std::string_view challenge,
                             std::string_view finalReply) {
    std::string details;
    if (!challenge.empty()) {
        const std::string json = Base64Decode(challenge.substr(0, ChallengeLimit));
        const JsonObject error(json, ErrorObjectRules);
        if (const std::string status = Shown(error, "status"); !status.empty()) details += "Status " + status;
        if (const std::string scope = Shown(error, "scope"); !scope.empty())
            details += (details.empty() ? "" : ", ") + std::string("Geltungsbereich ") + scope;
    }
    std::string text = "Der " + std::string(server) +
                       " hat das Zugriffstoken abgelehnt (abgelaufen, falscher Geltungsbereich oder falscher "
                       "Benutzer)";
    if (!details.empty()) text += ": " + details;
    while (!finalReply.empty() && (finalReply.back() == '.' || finalReply.back() == ' '))
        finalReply.remove_suffix(1);
    if (!finalReply.empty()) text += ". Antwort des Servers: " + std::string(finalReply);
    return text + ". Der Host muss ein neues Zugriffstoken holen und es erneut versuchen.";
}

std::string NoBearerMechanismText(std::string_view server) {
    return "Der " + std::string(server) +
           " bietet keine Anmeldung mit einem Zugriffstoken an (weder OAUTHBEARER noch XOAUTH2). Das "
           "Zugriffstoken wurde nicht gesendet.";
}

}  // namespace Varnok::Components
