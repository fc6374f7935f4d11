#pragma once

#include <glib.h>

#include <cstddef>
#include <string_view>

namespace Varnok::Components {

// Where a word begins and ends, read on UTF-8 characters as a person reads them, not on bytes.

// A stray byte, a broken or cut sequence: no character.
constexpr gunichar NoCharacter = static_cast<gunichar>(-1);

// Letters and digits of any script, "-" and "_". Quotes, spaces (a no-break space too), signs and bytes that
// are no character part words.
bool IsWordCharacter(gunichar c) noexcept;
// How many bytes the sequence takes that this byte begins (1 for a byte that begins none).
std::size_t SequenceLength(unsigned char lead) noexcept;
// The character text begins with.
gunichar FirstCharacter(std::string_view text) noexcept;
// The character text ends with.
gunichar LastCharacter(std::string_view text) noexcept;

}  // namespace Varnok::Components
