#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Paths made from and shown as the libraries' UTF-8 texts. A narrow path string is the system's own
// encoding, which on Windows is the ANSI code page, not UTF-8: the char8_t forms say which one is meant.
namespace Varnok::Components {

inline std::filesystem::path Utf8Path(std::string_view utf8) {
    return {std::u8string(utf8.begin(), utf8.end())};
}

inline std::string Utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace Varnok::Components
