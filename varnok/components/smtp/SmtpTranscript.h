#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/curl/CurlEasy.h"

namespace Varnok::Components {

// The conversation as a person reads it: "> " commands, "< " replies, "* " libcurl's notes, the message
// data as one line with its size. The traffic comes with its credential masked where it was carried.
class SmtpTranscript {
  public:
    void Add(TrafficKind kind, std::string_view bytes);
    [[nodiscard]] std::string Text() const;

  private:
    void AddLine(std::string_view prefix, std::string_view bytes);
    [[nodiscard]] std::string DataLine() const;

    std::string text_;
    std::uint64_t dataBytes_ = 0;  // message data sent since the last line
};

}  // namespace Varnok::Components
