/*
 * Encodes bytes as base64 text in lines of 76 characters, each ended by CRLF. Encode takes full
 * lines of 57 input bytes first, through VectorLine where the processor has SSSE3 and ScalarLine
 * elsewhere, then writes the shorter rest with its padding. Both line functions share Group and
 * LineEnd and return the position after what they wrote. The output buffer is the caller's and
 * must have room for everything, line ends included; no NUL is added. Content encoded in several
 * calls joins up correctly only if each call but the last gets a multiple of 57 bytes.
 */
#include "components/mime/Base64Lines.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VARNOK_BASE64_SSSE3 1
#endif

namespace Varnok::Components::Base64Lines {
namespace {

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two characters for every 12 bits: half the lookups of one table entry per character.
constexpr std::array<std::array<char, 2>, 4096> PairTable() {
    std::array<std::array<char, 2>, 4096> table{};
    // The upper six bits choose the first character and the lower six the second: entry 1 is "AB",
    // entry 64 is "BA".
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = {Alphabet[i >> 6], Alphabet[i & 63]};
    return table;
}

constexpr auto Pairs = PairTable();

inline char* Group(const unsigned char* in, char* out) noexcept {
    // The bytes of "Man" give 0x4D616E; its halves 0x4D6 and 0x16E look up "TW" and "Fu".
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

char* ScalarLine(const unsigned char* in, char* out) noexcept {
    for (std::size_t i = 0; i < LineInput; i += 3) out = Group(in + i, out);
    return LineEnd(out);
}

#ifdef VARNOK_BASE64_SSSE3
// Twelve bytes into sixteen characters at a time (W. Muła's method): each group's four 6-bit indices spread
// into bytes by a shuffle and two multiplications, then the alphabet's ranges added by one more shuffle. A
// line is four such steps (their loads of 16 bytes stay within its 57) and three groups.
__attribute__((target("ssse3"))) char* VectorLine(const unsigned char* in, char* out) noexcept {
    // Arguments run from the highest byte down, so each group of bytes 0, 1, 2 lies in memory as
    // 1, 0, 2, 1. Each 16-bit half then holds two neighbouring indices whole.
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    const __m128i highMask = _mm_set1_epi32(0x0fc0fc00);
    const __m128i highShift = _mm_set1_epi32(0x04000040);
    const __m128i lowMask = _mm_set1_epi32(0x003f03f0);
    const __m128i lowShift = _mm_set1_epi32(0x01000010);
    // Added to an index by its range: 0..25 -> 'A', 26..51 -> 'a' - 26, 52..61 -> '0' - 52, 62 -> '+', 63 ->
    // '/'.
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    for (std::size_t step = 0; step < 4; ++step) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + step * 12));
        bytes = _mm_shuffle_epi8(bytes, spread);
        // Multiplying and keeping the upper half shifts right, by 10 and 6 bits, which puts the
        // first and third index into their bytes. The next line shifts left by 4 and 8 for the
        // second and fourth.
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(bytes, highMask), highShift);
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(bytes, lowMask), lowShift);
        const __m128i indices = _mm_or_si128(high, low);
        // Gives the slot in offsets: 0 for indices up to 51, 1 to 10 for the digits, 11 for 62 and
        // 12 for 63. Indices below 26 are then moved from slot 0 to 13, so index 19 gets 'A' added
        // and becomes 'T'.
        __m128i range = _mm_subs_epu8(indices, _mm_set1_epi8(51));
        const __m128i belowLower = _mm_cmpgt_epi8(_mm_set1_epi8(26), indices);
        range = _mm_or_si128(range, _mm_and_si128(belowLower, _mm_set1_epi8(13)));
        const __m128i characters = _mm_add_epi8(_mm_shuffle_epi8(offsets, range), indices);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + step * 16), characters);
    }
    out += 64;
    for (std::size_t i = 48; i < LineInput; i += 3) out = Group(in + i, out);
    return LineEnd(out);
}

bool HasVectorLines() noexcept {
    // The processor is asked once, at the first call.
    static const bool has = __builtin_cpu_supports("ssse3") != 0;
    return has;
}
#endif

}  // namespace

std::size_t Encode(const unsigned char* in, std::size_t size, char* out) noexcept {
    char* const start = out;
#ifdef VARNOK_BASE64_SSSE3
    if (HasVectorLines()) {
        for (; size >= LineInput; size -= LineInput, in += LineInput) out = VectorLine(in, out);
    }
#endif
    for (; size >= LineInput; size -= LineInput, in += LineInput) out = ScalarLine(in, out);
    // Input that ends on a full line already has its CRLF, and empty input writes nothing at all.
    if (size == 0) return static_cast<std::size_t>(out - start);
    for (; size >= 3; size -= 3, in += 3) out = Group(in, out);
    if (size > 0) {
        // Missing bytes count as zero, and the characters that stand for them alone are
        // overwritten with "=": "M" encodes to "TQAA" and becomes "TQ==", "Ma" becomes "TWE=".
        const std::array<unsigned char, 3> last = {in[0], static_cast<unsigned char>(size > 1 ? in[1] : 0),
                                                   0};
        Group(last.data(), out);
        out[3] = '=';
        if (size == 1) out[2] = '=';
        out += 4;
    }
    return static_cast<std::size_t>(LineEnd(out) - start);
}

}  // namespace Varnok::Components::Base64Lines
