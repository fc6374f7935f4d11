#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Varnok::Components {

// The forms in which a login carries a password: plain, base64 (AUTH LOGIN), the AUTH PLAIN blob, the
// IMAP quoted argument, HTTP Basic, and for an access token the OAUTHBEARER and XOAUTH2 responses (the plain
// form covers a Bearer header). Used on a server's reply to a login step, which may quote what it was
// sent; every other text is left alone, since a password can be any word at all.
class PasswordMask {
  public:
    // Stands wherever a password would be.
    static constexpr const char* Text = "********";

    // One form, with what a matcher needs to follow it through a text byte by byte.
    struct Form {
        std::string Bytes;
        bool Encoded = false;             // base64 without its padding: its neighbours are base64 characters
        bool JoinsBefore = true;          // it begins with what a word is made of: what precedes may join it
        bool JoinsAfter = true;           // and so at its end
        std::vector<std::size_t> Border;  // per prefix: the longest proper prefix that is also its suffix
    };

    PasswordMask() = default;
    PasswordMask(std::string_view user, std::string_view password);

    // A base64 credential the client sent (a SASL response), masked when a reply quotes it.
    void Remember(std::string_view token);
    // The text with every quoted form masked. A form counts only where it stands as a word of its own: a
    // short or common password ("e", "Server") leaves the words that merely contain it readable. Words are
    // made of letters and digits (any script), "-" and "_"; quotes, spaces and signs of any kind part them.
    // A base64 form counts where no base64 character adjoins it, or where its padding follows it.
    [[nodiscard]] std::string MaskQuoted(std::string_view text) const;
    // The length of the longest form.
    [[nodiscard]] std::size_t LongestForm() const noexcept;
    [[nodiscard]] const std::vector<Form>& Forms() const noexcept { return forms_; }

  private:
    void Add(std::string bytes, bool encoded);

    std::vector<Form> forms_;
};

std::string Base64Encode(std::string_view bytes);

}  // namespace Varnok::Components
