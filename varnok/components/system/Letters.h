#pragma once

namespace Varnok::Components {

// A letter, a mark or a digit of any script (Unicode's general categories L, M and N), from the Unicode
// tables of a library the process has loaded anyway.
bool IsLetterMarkOrDigit(char32_t c) noexcept;

}  // namespace Varnok::Components
