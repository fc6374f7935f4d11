#pragma once

#include <cstddef>
#include <string_view>

namespace Varnok::Components {

// Where a word begins and ends, read on UTF-8 characters as a person reads them, not on bytes.

// A stray byte, a broken or cut sequence: no character.
constexpr char32_t NoCharacter = static_cast<char32_t>(-1);

// Letters and digits of any script, "-" and "_". Quotes, spaces (a no-break space too), signs and bytes that
// are no character part words.
bool IsWordCharacter(char32_t c) noexcept;
// How many bytes the sequence takes that this byte begins (1 for a byte that begins none).
std::size_t SequenceLength(unsigned char lead) noexcept;
// The character text begins with.
char32_t FirstCharacter(std::string_view text) noexcept;
// The character text ends with.
char32_t LastCharacter(std::string_view text) noexcept;

}  // namespace Varnok::Components
