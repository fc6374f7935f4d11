#pragma once

#include <cstddef>

namespace Varnok::Components::Base64Lines {

// MIME's base64 body: lines of 76 characters from 57 bytes each, every line (the last one too) ended by
// CR LF, nothing at all for no bytes. Written in one pass, byte for byte as GMime writes it.
constexpr std::size_t LineInput = 57;
constexpr std::size_t LineOutput = 78;  // 76 characters and CR LF

// Output bytes for `size` input bytes.
constexpr std::size_t EncodedSize(std::size_t size) {
    const std::size_t whole = size / LineInput;
    const std::size_t rest = size % LineInput;
    return whole * LineOutput + (rest == 0 ? 0 : (rest + 2) / 3 * 4 + 2);
}

// Encodes `size` bytes into `out`, which has room for EncodedSize(size); returns the bytes written. Only the
// last call for a body may hand a size that is no multiple of LineInput.
std::size_t Encode(const unsigned char* in, std::size_t size, char* out) noexcept;

}  // namespace Varnok::Components::Base64Lines
