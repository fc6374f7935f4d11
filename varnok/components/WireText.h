#pragma once

#include <cstddef>
#include <string_view>

namespace Varnok::Components {

// Protocol keywords compare without regard to ASCII case ("250-auth", "Content-Type").
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() < prefix.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

}  // namespace Varnok::Components
