#pragma once

#include <string>
#include <string_view>

#include "components/PasswordMask.h"

namespace Varnok::Components::Ews {

// Masks HTTP credentials where an EWS connection carries them, before anyone reads the traffic: the
// Authorization and Proxy-Authorization lines the client sends (Basic, NTLM, Negotiate, Digest), and
// whatever of them, or of the password, a server quotes back in its header or its body (a 401 page that
// shows the request's headers). A body arrives in pieces; a piece is held back until what could carry a
// credential is whole, so a credential split between two pieces is masked too.
class HttpCredentialMask {
  public:
    HttpCredentialMask() = default;
    HttpCredentialMask(std::string_view user, std::string_view password);

    // The request's header block, each credential line masked; its tokens are remembered.
    [[nodiscard]] std::string Request(std::string_view headers);
    // A response header block.
    [[nodiscard]] std::string ResponseHeader(std::string_view block) const;
    // A piece of a response body: what may be shown now, masked; the rest waits for the next piece.
    [[nodiscard]] std::string Body(std::string_view piece);
    // The body's end: what was held back.
    [[nodiscard]] std::string EndBody();

  private:
    [[nodiscard]] std::string Masked(std::string_view text) const;
    [[nodiscard]] std::size_t SafeCut(std::size_t wanted) const;

    PasswordMask quoted_;
    std::size_t longest_ = 0;  // the longest form a credential takes
    std::string held_;
};

// "Authorization: <scheme> ********" in every header line that carries credentials.
std::string MaskAuthorization(std::string_view headerBlock);

}  // namespace Varnok::Components::Ews
