#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "components/curl/CurlEasy.h"

namespace Varnok::Components {

// Follows the login on one connection from the traffic: what the latest EHLO reply offered as AUTH,
// whether an AUTH was tried since, and whether the server accepted it. libcurl goes on without a login when
// the server offers none, so this is how a send that was asked to log in knows it did. It also notes whether
// the EHLO reply offered SMTPUTF8.
class SmtpLogin {
  public:
    void Observe(TrafficKind kind, std::string_view bytes);
    [[nodiscard]] bool LoggedIn() const noexcept { return loggedIn_; }
    [[nodiscard]] bool Tried() const noexcept { return tried_; }
    // The server answered the latest AUTH with a refusal, or offered no mechanism libcurl may take.
    [[nodiscard]] bool Refused() const noexcept { return refused_; }
    [[nodiscard]] bool OffersSmtpUtf8() const noexcept { return smtpUtf8_; }
    // The text of the latest "334" challenge during a login (base64), which carries a refused token's error.
    [[nodiscard]] const std::string& Challenge() const noexcept { return challenge_; }
    // The mechanisms of the AUTH line, "" when the server offered none.
    [[nodiscard]] const std::string& Offered() const noexcept { return offered_; }
    // Whether the latest EHLO reply named this extension ("PIPELINING", "SIZE"), in any case.
    [[nodiscard]] bool Offers(std::string_view keyword) const;

  private:
    bool greeting_ = false;  // the replies are those to EHLO
    bool firstReplyLine_ = false;
    bool authorizing_ = false;
    bool tried_ = false;
    bool loggedIn_ = false;
    bool refused_ = false;
    bool smtpUtf8_ = false;
    std::string offered_;
    std::string challenge_;
    std::vector<std::string> extensions_;  // the first word of each EHLO reply line after the greeting one
};

// The mechanisms a login with user and password may take, in libcurl's order of preference. DIGEST-MD5 is
// retired (RFC 6331) and fails with real servers; GSSAPI and the OAuth ones use no password.
inline constexpr const char* PasswordMechanisms = "AUTH=CRAM-MD5;AUTH=NTLM;AUTH=PLAIN;AUTH=LOGIN";
// An access token goes by OAUTHBEARER, which libcurl prefers, or XOAUTH2.
inline constexpr const char* BearerMechanisms = "AUTH=OAUTHBEARER;AUTH=XOAUTH2";

}  // namespace Varnok::Components
