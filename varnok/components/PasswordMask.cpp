/*
 * Turns a user and password into the byte strings in which a login can carry them, and masks those
 * in a text. The constructor derives the forms and Remember adds later ones, both through Add,
 * which drops duplicates and prepares the matching. MaskQuoted runs a fresh PasswordMaskStream
 * over the text. Forms are only appended, so a stream's indexes into them stay valid.
 */
#include "components/PasswordMask.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "components/BearerLogin.h"
#include "components/PasswordMaskStream.h"
#include "components/WordCharacter.h"

namespace Varnok::Components {

// Three bytes become four characters of six bits each; a rest of one or two bytes is filled with
// zero bits and padded, so "e" (0x65) gives "ZQ==".
std::string Base64Encode(std::string_view bytes) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16U) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8U) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(n >> 18U) & 63U];
        out += alphabet[(n >> 12U) & 63U];
        out += alphabet[(n >> 6U) & 63U];
        out += alphabet[n & 63U];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16U;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8U;
        out += alphabet[(n >> 18U) & 63U];
        out += alphabet[(n >> 12U) & 63U];
        out += rest == 2 ? alphabet[(n >> 6U) & 63U] : '=';
        out += '=';
    }
    return out;
}

namespace {

std::string WithoutPadding(std::string encoded) {
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    return encoded;
}

std::string ImapQuoted(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The failure function of a form: where a matcher that read a prefix goes on when the next byte differs.
std::vector<std::size_t> Borders(std::string_view form) {
    // For "abab" this gives 0, 0, 1, 2: after a full match the last two bytes already begin the
    // next one.
    std::vector<std::size_t> border(form.size(), 0);
    for (std::size_t i = 1, k = 0; i < form.size(); ++i) {
        while (k > 0 && form[i] != form[k]) k = border[k - 1];
        if (form[i] == form[k]) ++k;
        border[i] = k;
    }
    return border;
}

}  // namespace

PasswordMask::PasswordMask(std::string_view user, std::string_view password) {
    // Going on would make forms of the user alone, such as the base64 of "user:", and mask those.
    if (password.empty()) return;
    const std::string u(user);
    const std::string p(password);
    // The length is given because a string built from the literal alone would end at the NUL and
    // be empty.
    const std::string nul("\0", 1);
    const auto joined = [](std::initializer_list<std::string_view> parts) {
        std::string out;
        for (const auto part : parts) out.append(part);
        return out;
    };
    for (const std::string& clear :
         {joined({nul, u, nul, p}), joined({u, nul, u, nul, p}), joined({u, ":", p}), p}) {
        Add(WithoutPadding(Base64Encode(clear)), true);
    }
    // A password that is an access token goes in the OAUTHBEARER or XOAUTH2 response.
    for (const BearerMechanism mechanism : {BearerMechanism::OAuthBearer, BearerMechanism::XOAuth2})
        Add(WithoutPadding(BearerResponse(mechanism, user, password)), true);
    Add(p, false);
    // Without a quote or backslash in the password this equals the plain form, and Add drops it.
    Add(ImapQuoted(p), false);
}

void PasswordMask::Add(std::string bytes, bool encoded) {
    // The stream reads a form's next byte and the border before it without a check, so no form may
    // be empty.
    if (bytes.empty()) return;
    const bool known = std::any_of(forms_.begin(), forms_.end(), [&](const Form& form) {
        return form.Encoded == encoded && form.Bytes == bytes;
    });
    if (known) return;
    // A plain form that begins or ends with a space or a sign is apart from any word on that side.
    const bool joinsBefore = encoded || IsWordCharacter(FirstCharacter(bytes));
    const bool joinsAfter = encoded || IsWordCharacter(LastCharacter(bytes));
    std::vector<std::size_t> border = Borders(bytes);
    forms_.push_back({std::move(bytes), encoded, joinsBefore, joinsAfter, std::move(border)});
}

void PasswordMask::Remember(std::string_view token) {
    // "=" (an empty response) and "*" (a cancel) are no credential.
    std::string stem = WithoutPadding(std::string(token));
    // Short answers are left out as well: "AQ==", sent after an OAUTHBEARER error, is down to two
    // characters here.
    if (stem.size() >= 4) Add(std::move(stem), true);
}

std::string PasswordMask::MaskQuoted(std::string_view text) const {
    PasswordMaskStream stream;
    std::string masked = stream.Push(*this, text);
    // Push holds back a form that ends the text, since the next character could join it; Finish
    // settles it.
    masked += stream.Finish(*this);
    return masked;
}

std::size_t PasswordMask::LongestForm() const noexcept {
    std::size_t longest = 0;
    for (const auto& form : forms_) longest = std::max(longest, form.Bytes.size());
    return longest;
}

}  // namespace Varnok::Components
