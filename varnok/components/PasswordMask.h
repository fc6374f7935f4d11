#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Varnok::Components {

// Replaces a password in a transcript by the mask, in every form a login puts it on the wire:
// plain, base64 (AUTH LOGIN), the AUTH PLAIN blob, the quoted IMAP LOGIN argument, HTTP Basic.
class PasswordMask {
  public:
    // Stands wherever a password would be.
    static constexpr const char* Text = "********";

    PasswordMask() = default;
    PasswordMask(std::string_view user, std::string_view password);

    [[nodiscard]] std::string Apply(std::string_view text) const;
    void ApplyInPlace(std::string& text) const;

  private:
    std::vector<std::string> forms_;  // longest first, so a blob is masked before the bare password in it
};

std::string Base64Encode(std::string_view bytes);

}  // namespace Varnok::Components
