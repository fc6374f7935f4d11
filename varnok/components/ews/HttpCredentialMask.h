#pragma once

#include <string>
#include <string_view>

#include "components/PasswordMask.h"
#include "components/PasswordMaskStream.h"

namespace Varnok::Components::Ews {

// Masks HTTP credentials where an EWS connection carries them, before anyone reads the traffic: the
// Authorization and Proxy-Authorization lines the client sends (Basic, NTLM, Negotiate, Digest), and
// whatever of them, or of the password, a server quotes back in its header or its body (a 401 page that
// shows the request's headers). A body arrives in pieces; a body line is held until it is whole (up to
// 16 KiB, so that a credential line in it is masked to its end), and what could still become a credential
// is held until it is whole or cannot be: a credential split between two pieces or two lines is masked too.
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
    // How many bytes of the body wait for what follows: the line under way while it is no longer than
    // 16 KiB, and no more than the longest credential and one character before it.
    [[nodiscard]] std::size_t Waiting() const noexcept { return line_.size() + body_.Waiting(); }

  private:
    PasswordMask quoted_;
    PasswordMaskStream body_;
    std::string line_;             // the body line under way, held whole while it is short enough
    bool longLine_ = false;        // the line under way outgrew the bound: the rest of it passes on at once
    bool credentialLine_ = false;  // and it is a credential line: the rest of it is masked
    bool lastCr_ = false;          // what was masked of it ends with a CR
};

// "Authorization: <scheme> ********" in every header line that carries credentials.
std::string MaskAuthorization(std::string_view headerBlock);

}  // namespace Varnok::Components::Ews
