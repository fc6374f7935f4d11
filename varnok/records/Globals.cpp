#include "records/Globals.h"

namespace Varnok {
namespace {

// Keeps an unlisted code visible in a summary instead of failing: 7 gives "Wrong Value: 7".
std::string WrongValue(std::int32_t value) {
    return "Wrong Value: " + std::to_string(value);
}

}  // namespace

std::string Globals::ProtocolGet::ToString(std::int32_t value) {
    switch (value) {
        case POP3: return "POP3";
        case IMAP4: return "IMAP4";
        case ExchangeEWS: return "ExchangeEWS";
        default: return WrongValue(value);
    }
}

std::string Globals::ProtocolSend::ToString(std::int32_t value) {
    switch (value) {
        case SMTP: return "SMTP";
        case ExchangeEWS: return "ExchangeEWS";
        default: return WrongValue(value);
    }
}

std::string Globals::AuthTypesGet::ToString(std::int32_t value) {
    switch (value) {
        case PLAIN: return "PLAIN";
        case CRAM_MD5: return "CRAM_MD5";
        case NTLM: return "NTLM";
        case OAUTH2: return "OAUTH2";
        default: return WrongValue(value);
    }
}

std::string Globals::NullStringToEmptyString(const std::optional<std::string>& s) {
    // Returns a copy, so absent and empty can no longer be told apart afterwards.
    return s.value_or(std::string{});
}

}  // namespace Varnok
