/*
 * Turns raw bytes into MIME base64 text, three bytes to four characters, through a table built at
 * compile time. Encode writes the whole lines first, then the shorter last one with its padding.
 * It keeps no state between calls, so a body can be handed over in pieces.
 */
#include "components/mime/Base64Lines.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Varnok::Components::Base64Lines {
namespace {

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two characters for every 12 bits: half the lookups of one table entry per character.
constexpr std::array<std::array<char, 2>, 4096> PairTable() {
    std::array<std::array<char, 2>, 4096> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = {Alphabet[i >> 6], Alphabet[i & 63]};
    return table;
}

constexpr auto Pairs = PairTable();

// The upper 12 bits pick the first two characters, the lower 12 the last two: "Man" is 0x4D616E,
// so entries 0x4D6 and 0x16E give "TW" and "Fu".
inline char* Group(const unsigned char* in, char* out) noexcept {
    const std::uint32_t bits = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    std::memcpy(out, Pairs[bits >> 12].data(), 2);
    std::memcpy(out + 2, Pairs[bits & 0xFFF].data(), 2);
    return out + 4;
}

char* LineEnd(char* out) noexcept {
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

}  // namespace

std::size_t Encode(const unsigned char* in, std::size_t size, char* out) noexcept {
    char* const start = out;
    for (; size >= LineInput; size -= LineInput, in += LineInput) {
        for (std::size_t i = 0; i < LineInput; i += 3) out = Group(in + i, out);
        out = LineEnd(out);
    }
    // Without this, input that ends on a full line would get an empty line after it.
    if (size == 0) return static_cast<std::size_t>(out - start);
    for (; size >= 3; size -= 3, in += 3) out = Group(in, out);
    if (size > 0) {
        const std::array<unsigned char, 3> last = {in[0], static_cast<unsigned char>(size > 1 ? in[1] : 0),
                                                   0};
        // Missing bytes count as zero and their characters are overwritten: one byte left gives
        // two characters and "==", two give three and "=".
        Group(last.data(), out);
        out[3] = '=';
        if (size == 1) out[2] = '=';
        out += 4;
    }
    return static_cast<std::size_t>(LineEnd(out) - start);
}

}  // namespace Varnok::Components::Base64Lines
