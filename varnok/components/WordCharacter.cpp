#include "components/WordCharacter.h"

namespace Varnok::Components {
namespace {

constexpr std::size_t LongestSequence = 4;

bool IsContinuation(unsigned char c) noexcept {
    return (c & 0xC0U) == 0x80U;
}

}  // namespace

bool IsWordCharacter(gunichar c) noexcept {
    return c != NoCharacter && (c == '-' || c == '_' || g_unichar_isalnum(c) != FALSE);
}

std::size_t SequenceLength(unsigned char lead) noexcept {
    if ((lead & 0xE0U) == 0xC0U) return 2;
    if ((lead & 0xF0U) == 0xE0U) return 3;
    if ((lead & 0xF8U) == 0xF0U) return 4;
    return 1;
}

gunichar FirstCharacter(std::string_view text) noexcept {
    if (text.empty()) return NoCharacter;
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x80) return lead;
    // GLib tells a cut sequence (-2) from a broken one (-1); here both are no character.
    const gunichar c = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
    return c == static_cast<gunichar>(-2) ? NoCharacter : c;
}

gunichar LastCharacter(std::string_view text) noexcept {
    if (text.empty()) return NoCharacter;
    std::size_t lead = text.size() - 1;
    while (lead > 0 && text.size() - lead < LongestSequence &&
           IsContinuation(static_cast<unsigned char>(text[lead])))
        --lead;
    const std::size_t size = text.size() - lead;
    if (SequenceLength(static_cast<unsigned char>(text[lead])) != size) return NoCharacter;
    return FirstCharacter(text.substr(lead));
}

}  // namespace Varnok::Components
