#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Varnok::Components {

// The forms in which a login carries a password: plain, base64 (AUTH LOGIN), the AUTH PLAIN blob, the
// IMAP quoted argument, HTTP Basic. Used on a server's reply to a login step, which may quote what it was
// sent; every other text is left alone, since a password can be any word at all.
class PasswordMask {
  public:
    // Stands wherever a password would be.
    static constexpr const char* Text = "********";

    PasswordMask() = default;
    PasswordMask(std::string_view user, std::string_view password);

    // A base64 credential the client sent (a SASL response), masked when a reply quotes it.
    void Remember(std::string_view token);
    // The line with every quoted form masked. A form counts only where it stands as a word of its own: a
    // short or common password ("e", "Server") leaves the words that merely contain it readable.
    [[nodiscard]] std::string MaskQuoted(std::string_view line) const;
    // The place at or before cut where text may be split without cutting any form in two.
    [[nodiscard]] std::size_t SplitPoint(std::string_view text, std::size_t cut) const;
    // The length of the longest form.
    [[nodiscard]] std::size_t LongestForm() const noexcept;

  private:
    std::vector<std::string> encoded_;  // base64 without its padding
    std::vector<std::string> plain_;
};

std::string Base64Encode(std::string_view bytes);

}  // namespace Varnok::Components
