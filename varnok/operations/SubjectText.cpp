/*
 * Decodes UTF-8 one sequence at a time, so that a subject can be walked by byte offset without
 * splitting a character. The public functions check the offset, then share one decoder, and a
 * sequence it rejects counts as a single byte that is not white space.
 */
#include "operations/SubjectText.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Varnok::SubjectText {
namespace {

struct Decoded {
    char32_t CodePoint;
    std::size_t Length;
};

// One well-formed UTF-8 sequence, or nothing.
std::optional<Decoded> DecodeAt(std::string_view text, std::size_t at) {
    // Callers have already checked that the offset lies inside the text; neither this read nor the
    // subtraction below checks it again.
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) return Decoded{lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else
        return std::nullopt;
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // Each following byte adds six bits: C2 A0 starts as 0x02 and becomes 0xA0, the no-break
        // space, with length 2.
        code = (code << 6) | (next & 0x3F);
    }
    return Decoded{code, length};
}

bool IsWhiteSpace(char32_t c) {
    constexpr std::array<char32_t, 10> Singles = {U'\u0085', U'\u00A0', U'\u1680', U'\u2028', U'\u2029',
                                                  U'\u202F', U'\u205F', U'\u3000', U' ',      U'\t'};
    for (char32_t s : Singles) {
        if (c == s) return true;
    }
    return (c >= U'\n' && c <= U'\r') || (c >= U'\u2000' && c <= U'\u200A');
}

}  // namespace

std::size_t WhiteSpaceLength(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    const auto decoded = DecodeAt(text, at);
    return decoded && IsWhiteSpace(decoded->CodePoint) ? decoded->Length : 0;
}

std::size_t CharacterLength(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    const auto decoded = DecodeAt(text, at);
    // Never 0 inside the text, so a loop adding this length always moves on.
    return decoded ? decoded->Length : 1;
}

bool IsBlank(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = WhiteSpaceLength(text, at);
        if (space == 0) return false;
        at += space;
    }
    return true;
}

}  // namespace Varnok::SubjectText
