#include "components/PasswordMask.h"

#include <algorithm>

namespace Varnok::Components {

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

std::string ImapQuoted(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

PasswordMask::PasswordMask(std::string_view user, std::string_view password) {
    if (password.empty()) return;
    const std::string u(user);
    const std::string p(password);
    forms_ = {
        Base64Encode(std::string("\0", 1) + u + std::string("\0", 1) + p),
        Base64Encode(u + std::string("\0", 1) + u + std::string("\0", 1) + p),
        Base64Encode(u + ":" + p),
        Base64Encode(p),
        ImapQuoted(p),
        p,
    };
    std::stable_sort(forms_.begin(), forms_.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    forms_.erase(std::unique(forms_.begin(), forms_.end()), forms_.end());
}

void PasswordMask::ApplyInPlace(std::string& text) const {
    for (const auto& form : forms_) {
        for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at)) {
            text.replace(at, form.size(), PasswordMask::Text);
            at += std::char_traits<char>::length(PasswordMask::Text);
        }
    }
}

std::string PasswordMask::Apply(std::string_view text) const {
    std::string out(text);
    ApplyInPlace(out);
    return out;
}

}  // namespace Varnok::Components
