#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The bytes of one message: fixed-width little-endian integers and length-prefixed texts. Reading checks
// every field against what is left of the message and throws ProtocolError instead of reading past it.
namespace Skribol::Protocol {

class ProtocolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Writer {
  public:
    void U8(std::uint8_t value);
    void Bool(bool value) { U8(value ? 1 : 0); }
    void U32(std::uint32_t value);
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void U64(std::uint64_t value);
    void Text(std::string_view text);
    // An absent text is told apart from an empty one.
    void OptionalText(const std::optional<std::string>& text);

    [[nodiscard]] const std::string& Bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::uint8_t U8();
    bool Bool();
    std::uint32_t U32();
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::uint64_t U64();
    std::string Text();
    std::optional<std::string> OptionalText();
    // The message must hold nothing more.
    void End() const;

  private:
    std::string_view Take(std::size_t count);

    std::string_view bytes_;
};

}  // namespace Skribol::Protocol
