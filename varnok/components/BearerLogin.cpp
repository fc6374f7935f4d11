#include "components/BearerLogin.h"

#include <array>
#include <utility>
#include <vector>

#include "components/PasswordMask.h"

namespace Varnok::Components {
namespace {

// A server's error names a status and a scope in a few words; more is not an error description.
constexpr std::size_t ChallengeLimit = 4096;
constexpr std::size_t ValueLimit = 200;
// A byte that stands for no six bits of base64.
constexpr unsigned char NoValue = 0xFF;

// Reads the members of the JSON object a server sends after a refused token (RFC 7628's error: status,
// scope, openid-configuration). Strings of the top level are kept, printable ASCII only; nested values are
// passed over to a bounded depth. Where the data ends early (our bound cuts it) what was read is kept;
// anything else that is not such an object keeps nothing.
class ErrorObject {
  public:
    explicit ErrorObject(std::string_view json) : json_(json) {
        const bool whole = Object(0);
        if (whole ? (SkipSpace(), at_ != json_.size()) : !cut_) members_.clear();
    }

    [[nodiscard]] std::string Text(std::string_view name) const {
        for (const auto& [key, value] : members_)
            if (key == name) return value;
        return {};
    }

  private:
    static constexpr int DepthLimit = 8;

    void SkipSpace() {
        while (at_ < json_.size() &&
               (json_[at_] == ' ' || json_[at_] == '\t' || json_[at_] == '\r' || json_[at_] == '\n'))
            ++at_;
    }

    // Whether the data has ended; it may have been cut anywhere.
    bool Ended() {
        if (at_ < json_.size()) return false;
        cut_ = true;
        return true;
    }

    bool Take(char c) {
        SkipSpace();
        if (Ended() || json_[at_] != c) return false;
        ++at_;
        return true;
    }

    // A string at `at_`, its escapes read; a character beyond printable ASCII is left out.
    bool String(std::string& out) {
        if (!Take('"')) return false;
        while (!Ended()) {
            const char c = json_[at_++];
            if (c == '"') return true;
            char shown = c;
            if (c == '\\') {
                if (Ended()) return false;
                const char e = json_[at_++];
                constexpr std::string_view plain = "\"\\/";
                if (plain.find(e) != std::string_view::npos) {
                    shown = e;
                } else if (e == 'u') {
                    if (at_ + 4 > json_.size()) {
                        at_ = json_.size();
                        return !Ended();
                    }
                    unsigned code = 0;
                    for (int i = 0; i < 4; ++i) {
                        const char h = json_[at_++];
                        const int digit = h >= '0' && h <= '9'   ? h - '0'
                                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                                 : -1;
                        if (digit < 0) return false;
                        code = code * 16 + static_cast<unsigned>(digit);
                    }
                    shown = code >= 0x20 && code < 0x7f ? static_cast<char>(code) : '\0';
                } else if (std::string_view("bfnrt").find(e) != std::string_view::npos) {
                    shown = '\0';
                } else {
                    return false;
                }
            }
            // A raw control byte is no JSON but is passed over: the text stays on its line either way.
            if (shown >= 0x20 && shown < 0x7f && out.size() < ValueLimit) out += shown;
        }
        return false;
    }

    bool Value(int depth, std::string* text) {
        SkipSpace();
        if (Ended()) return false;
        const char c = json_[at_];
        if (c == '"') {
            std::string value;
            const bool whole = String(value);
            if (text != nullptr) *text = std::move(value);
            return whole;
        }
        if (depth >= DepthLimit) return false;
        if (c == '{') return Object(depth + 1);
        if (c == '[') {
            ++at_;
            if (Take(']')) return true;
            do {
                if (!Value(depth + 1, nullptr)) return false;
            } while (Take(','));
            return Take(']');
        }
        // A number, true, false or null: its characters up to the next delimiter.
        const std::size_t from = at_;
        while (at_ < json_.size() &&
               std::string_view(",}] \t\r\n").find(json_[at_]) == std::string_view::npos)
            ++at_;
        if (at_ == json_.size()) cut_ = true;
        return at_ > from;
    }

    // An object; only the outermost one's members are kept.
    bool Object(int depth) {
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::string key;
            if (!String(key) || !Take(':')) return false;
            std::string value;
            const bool whole = Value(depth, depth == 0 ? &value : nullptr);
            if (depth == 0 && !value.empty() && (whole || cut_))
                members_.emplace_back(std::move(key), std::move(value));
            if (!whole) return false;
        } while (Take(','));
        return Take('}');
    }

    std::string_view json_;
    std::size_t at_ = 0;
    bool cut_ = false;
    std::vector<std::pair<std::string, std::string>> members_;
};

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
        const ErrorObject error(json);
        if (const std::string status = error.Text("status"); !status.empty()) details += "Status " + status;
        if (const std::string scope = error.Text("scope"); !scope.empty())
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
