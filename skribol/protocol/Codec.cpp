/*
 * Turns values into bytes and back without any type marks, so a reader must ask for the fields in
 * the order they were written. Writer appends to one string; Reader shortens its view from the
 * front, and all its reads go through Take, which holds the bounds check. The view is no copy, so
 * the bytes must outlive the Reader.
 */
#include "protocol/Codec.h"

namespace Skribol::Protocol {

void Writer::U8(std::uint8_t value) {
    bytes_.push_back(static_cast<char>(value));
}

void Writer::U32(std::uint32_t value) {
    // Lowest byte first, whatever the machine's own order: 0x0102 becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) U8(static_cast<std::uint8_t>(value >> shift));
}

void Writer::U64(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) U8(static_cast<std::uint8_t>(value >> shift));
}

void Writer::Text(std::string_view text) {
    if (text.size() > UINT32_MAX) throw ProtocolError("Text zu lang fuer eine Nachricht");
    U32(static_cast<std::uint32_t>(text.size()));
    bytes_.append(text);
}

void Writer::OptionalText(const std::optional<std::string>& text) {
    Bool(text.has_value());
    if (text) Text(*text);
}

std::string_view Reader::Take(std::size_t count) {
    if (count > bytes_.size()) throw ProtocolError("Nachricht endet mitten in einem Feld");
    const std::string_view taken = bytes_.substr(0, count);
    bytes_.remove_prefix(count);
    return taken;
}

std::uint8_t Reader::U8() {
    return static_cast<std::uint8_t>(Take(1)[0]);
}

bool Reader::Bool() {
    const std::uint8_t value = U8();
    if (value > 1) throw ProtocolError("Wahrheitswert ist weder 0 noch 1");
    return value == 1;
}

std::uint32_t Reader::U32() {
    const std::string_view raw = Take(4);
    std::uint32_t value = 0;
    // Starts at the last, highest byte: 02 01 00 00 gives 0, 0, 1, then 1 * 256 + 2 = 258.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(raw[static_cast<std::size_t>(i)]);
    return value;
}

std::uint64_t Reader::U64() {
    const std::string_view raw = Take(8);
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(raw[static_cast<std::size_t>(i)]);
    return value;
}

std::string Reader::Text() {
    const std::uint32_t size = U32();
    // Take checks the announced length before the string is built, so a false one costs no memory.
    return std::string(Take(size));
}

std::optional<std::string> Reader::OptionalText() {
    if (!Bool()) return std::nullopt;
    return Text();
}

void Reader::End() const {
    if (!bytes_.empty()) throw ProtocolError("Nachricht hat ueberzaehlige Bytes");
}

}  // namespace Skribol::Protocol
