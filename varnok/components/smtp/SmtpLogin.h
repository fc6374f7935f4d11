#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "components/curl/CurlEasy.h"

namespace Varnok::Components {

// Follows the login on one connection from the traffic: what the latest EHLO reply offered as AUTH,
// whether an AUTH was tried since, and whether the server accepted it. libcurl goes on without a login when
// the server offers none, so this is how a send that was asked to log in knows it did.
class SmtpLogin {
  public:
    void Observe(TrafficKind kind, std::string_view bytes);
    [[nodiscard]] bool LoggedIn() const noexcept { return loggedIn_; }
    [[nodiscard]] bool Tried() const noexcept { return tried_; }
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
    std::string offered_;
    std::vector<std::string> extensions_;  // the first word of each EHLO reply line after the greeting one
};

}  // namespace Varnok::Components
