#pragma once

#include <string>
#include <string_view>

#include "components/PasswordMask.h"
#include "components/curl/CurlEasy.h"

namespace Varnok::Components {

enum class LoginProtocol { Smtp, Pop3, Imap };

// Masks the credential where one connection carries it, line by line as libcurl's debug callback marks
// commands and responses: the client's login lines (AUTH and its initial response, the SASL lines that
// follow, POP3 PASS and APOP, IMAP LOGIN and AUTHENTICATE) and, in the server's replies to a login step,
// whatever quotes the password or what was sent for it. Every other line passes unchanged.
class CredentialMask {
  public:
    CredentialMask(LoginProtocol protocol, std::string_view user, std::string_view password);

    // The unit as it may be kept and shown; data and libcurl's notes pass unchanged.
    [[nodiscard]] std::string Pass(TrafficKind kind, std::string_view bytes);

  private:
    std::string Command(std::string_view line);
    std::string Reply(std::string_view line);

    LoginProtocol protocol_;
    PasswordMask quoted_;
    bool open_ = false;  // a login step awaits its final reply; client lines meanwhile belong to it
    std::string tag_;    // IMAP: the tag of the login command
};

// An observer that hands next the traffic with the credential masked, before anyone reads it.
TrafficObserver MaskingCredentials(LoginProtocol protocol, std::string_view user, std::string_view password,
                                   TrafficObserver next);

}  // namespace Varnok::Components
