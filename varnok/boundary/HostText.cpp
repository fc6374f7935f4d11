/*
 * Checks whether bytes are UTF-8 and turns Windows-1252 bytes into UTF-8. IsValidUtf8 walks the
 * text one sequence at a time, with SequenceLength giving the step and 0 standing for malformed.
 * Windows1252ToUtf8 maps each byte to a code point and encodes it, so no byte value is refused.
 */
#include "boundary/HostText.h"

#include <array>
#include <cstddef>

namespace Varnok::Boundary {
namespace {

// The characters of 0x80 to 0x9F; 0 where the code page has none (0x81, 0x8D, 0x8F, 0x90, 0x9D).
constexpr std::array<char32_t, 32> HighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t Windows1252CodePoint(unsigned char byte) {
    if (byte >= 0x80U && byte <= 0x9FU) {
        const char32_t mapped = HighControls[byte - 0x80U];
        return mapped != 0 ? mapped : byte;
    }
    return byte;
}

// Three bytes are the longest form needed, as the inputs come from Windows1252CodePoint and stay
// below 0x10000. 0xFC becomes C3 BC, and 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0U | (cp >> 6U));
        out += static_cast<char>(0x80U | (cp & 0x3FU));
    } else {
        out += static_cast<char>(0xE0U | (cp >> 12U));
        out += static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (cp & 0x3FU));
    }
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

struct SequenceForm {
    std::size_t length;
    char32_t smallest;  // anything below is an overlong form
    unsigned payloadMask;
};

// What the lead byte announces; length 0 for a byte that cannot begin a sequence.
SequenceForm FormOf(unsigned char lead) {
    // C0, C1 and F5 to F7 still get a form here; SequenceLength refuses them by the value they
    // decode to.
    if ((lead & 0xE0U) == 0xC0U) return {2, 0x80, 0x1FU};
    if ((lead & 0xF0U) == 0xE0U) return {3, 0x800, 0x0FU};
    if ((lead & 0xF8U) == 0xF0U) return {4, 0x10000, 0x07U};
    return {0, 0, 0};
}

// Length of the well-formed sequence starting at i, or 0.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80U) return 1;
    const SequenceForm form = FormOf(lead);
    if (form.length == 0 || s.size() - i < form.length) return 0;
    char32_t cp = lead & form.payloadMask;
    for (std::size_t k = 1; k < form.length; ++k) {
        const auto byte = static_cast<unsigned char>(s[i + k]);
        if (!IsContinuation(byte)) return 0;
        cp = (cp << 6U) | (byte & 0x3FU);
    }
    // C0 AF decodes to 0x2F, below the 0x80 required of two bytes; ED A0 80 decodes to 0xD800, a
    // surrogate.
    if (cp < form.smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return form.length;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) noexcept {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Two bytes per input byte is an estimate, not a limit: a text full of 0x80 needs three each
    // and makes the string grow.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) AppendUtf8(out, Windows1252CodePoint(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace Varnok::Boundary
