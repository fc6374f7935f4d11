#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Varnok::Components {

// A sending server as the sending component sees it.
struct SmtpServer {
    static constexpr std::int32_t ProtocolSmtp = 0;
    static constexpr std::int32_t ProtocolExchangeEWS = 1;
    static constexpr std::int32_t ConnectPlain = 0;
    static constexpr std::int32_t ConnectEncrypted = 1;
    static constexpr std::int32_t AuthBest = 0;
    static constexpr std::int32_t AuthCramMd5 = 1;
    static constexpr std::int32_t AuthNtlm = 2;
    static constexpr std::int32_t AuthOAuth2 = 3;  // Password holds an OAuth 2.0 access token

    std::string Server;
    std::int32_t Protocol = ProtocolSmtp;
    std::int32_t Port = 0;  // 0: the protocol's default port
    std::int32_t ConnectType = ConnectPlain;
    std::optional<std::string> User;  // a login is made only when present
    std::optional<std::string> Password;
    std::int32_t AuthType = AuthBest;
};

// A receiving server as the retrieval component sees it.
struct MailServer {
    static constexpr std::int32_t ProtocolPop3 = 0;
    static constexpr std::int32_t ProtocolImap4 = 1;
    static constexpr std::int32_t ProtocolExchangeEWS = 2;
    static constexpr std::int32_t AuthPlain = 0;
    static constexpr std::int32_t AuthCramMd5 = 1;
    static constexpr std::int32_t AuthNtlm = 2;
    static constexpr std::int32_t AuthOAuth2 = 3;  // Password holds an OAuth 2.0 access token

    std::string Server;
    std::string User;
    std::string Password;
    std::int32_t Protocol = -1;
    std::int32_t Port = 0;  // 0: the protocol's default port
    bool SSLConnection = false;
    std::int32_t SSLType = 0;  // 0: implicit TLS on the TLS ports and the default port, STARTTLS elsewhere
    std::int32_t AuthType = AuthPlain;
};

}  // namespace Varnok::Components
