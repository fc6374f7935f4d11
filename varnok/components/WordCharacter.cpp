#include "components/WordCharacter.h"

#include <array>

#include "components/system/Letters.h"

namespace Varnok::Components {
namespace {

constexpr std::size_t LongestSequence = 4;

bool IsContinuation(unsigned char c) noexcept {
    return (c & 0xC0U) == 0x80U;
}

// The least value each length may carry: a longer form of a smaller one is broken (overlong).
constexpr std::array<char32_t, LongestSequence + 1> LeastOfLength{0, 0, 0x80, 0x800, 0x10000};
constexpr char32_t LastCharacterValue = 0x10FFFF;
constexpr char32_t FirstSurrogate = 0xD800;
constexpr char32_t LastSurrogate = 0xDFFF;

}  // namespace

bool IsWordCharacter(char32_t c) noexcept {
    return c != NoCharacter && (c == '-' || c == '_' || IsLetterMarkOrDigit(c));
}

std::size_t SequenceLength(unsigned char lead) noexcept {
    if ((lead & 0xE0U) == 0xC0U) return 2;
    if ((lead & 0xF0U) == 0xE0U) return 3;
    if ((lead & 0xF8U) == 0xF0U) return 4;
    return 1;
}

char32_t FirstCharacter(std::string_view text) noexcept {
    if (text.empty()) return NoCharacter;
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x80) return lead;
    const std::size_t length = SequenceLength(lead);
    // A continuation byte, or a lead byte of more than four: no sequence begins here.
    if (length == 1 || text.size() < length) return NoCharacter;
    char32_t c = lead & (0x7FU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if (!IsContinuation(next)) return NoCharacter;
        c = (c << 6U) | (next & 0x3FU);
    }
    if (c < LeastOfLength.at(length) || c > LastCharacterValue || (c >= FirstSurrogate && c <= LastSurrogate))
        return NoCharacter;
    return c;
}

char32_t LastCharacter(std::string_view text) noexcept {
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
