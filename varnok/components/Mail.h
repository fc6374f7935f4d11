#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Varnok::Components {

// A fetched message (or its header alone), raw bytes kept as received.
class Mail {
  public:
    // Keeps the bytes and parses the header.
    void Load(std::string_view bytes);
    // The decoded subject (RFC 2047, any charset), absent when the header has none.
    [[nodiscard]] const std::optional<std::string>& Subject() const noexcept { return subject_; }
    [[nodiscard]] const std::string& Content() const noexcept { return content_; }

  private:
    std::string content_;
    std::optional<std::string> subject_;
};

}  // namespace Varnok::Components
