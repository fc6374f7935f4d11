#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <varnok/components/PasswordMask.h>
#include <varnok/records/CxxInterface.h>

namespace Varnok {

// Constants and code tables shared by both libraries.
struct VARNOK_CXX_API Globals {
    static constexpr std::int32_t ServerTimeoutGetDefault = 6;
    static constexpr std::int32_t ServerTimeoutSendDefault = 6;

    struct ProtocolGet {
        static constexpr std::int32_t POP3 = 0;
        static constexpr std::int32_t IMAP4 = 1;
        // EWS is 2 here but 1 in ProtocolSend, so a code must be read with the table of its own
        // direction.
        static constexpr std::int32_t ExchangeEWS = 2;
        static std::string ToString(std::int32_t value);
    };

    struct ProtocolSend {
        static constexpr std::int32_t SMTP = 0;
        static constexpr std::int32_t ExchangeEWS = 1;
        static std::string ToString(std::int32_t value);
    };

    struct AuthTypesGet {
        static constexpr std::int32_t PLAIN = 0;
        static constexpr std::int32_t CRAM_MD5 = 1;
        static constexpr std::int32_t NTLM = 2;
        static constexpr std::int32_t OAUTH2 = 3;  // Password holds an OAuth 2.0 access token
        static std::string ToString(std::int32_t value);
    };

    static std::string NullStringToEmptyString(const std::optional<std::string>& s);

    // Stands in every summary, trace and transcript where a password would be.
    static constexpr const char* PasswordMask = Components::PasswordMask::Text;
};

}  // namespace Varnok
