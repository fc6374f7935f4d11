#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "components/SendSession.h"

namespace Varnok::Components::Ews {

// What one request sends: fixed SOAP text, optionally with a message's bytes streamed between two
// halves as base64, so a large attachment is never held whole in memory.
class RequestBody {
  public:
    explicit RequestBody(std::string text);
    RequestBody(std::string head, MessageBytes& message, std::string tail);

    [[nodiscard]] std::uint64_t Size() const noexcept { return size_; }
    [[nodiscard]] bool Streams() const noexcept { return message_ != nullptr; }
    std::size_t Read(char* buffer, std::size_t size);
    // Back to the first byte, as an authentication round trip needs.
    void Rewind();

  private:
    enum class Stage { Head, Message, Tail, Done };
    void RefillEncoded();

    std::string head_;
    MessageBytes* message_ = nullptr;
    std::string tail_;
    std::uint64_t size_ = 0;

    Stage stage_ = Stage::Head;
    std::size_t offset_ = 0;  // within the current stage's text
    std::string encoded_;
    bool messageEnded_ = false;
};

}  // namespace Varnok::Components::Ews
