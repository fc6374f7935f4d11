#pragma once

#include <cstddef>
#include <string_view>

// Reading a decoded (UTF-8) subject character by character.
namespace Varnok::SubjectText {

// Bytes of the white-space character at `at` (ASCII white space, NEL, and the Unicode space separators),
// 0 when there is none.
std::size_t WhiteSpaceLength(std::string_view text, std::size_t at);
// Bytes of the UTF-8 character at `at`; a stray byte counts as one character.
std::size_t CharacterLength(std::string_view text, std::size_t at);
// Empty, or white space only.
bool IsBlank(std::string_view text);

}  // namespace Varnok::SubjectText
