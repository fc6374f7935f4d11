#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/PasswordMask.h"
#include "components/curl/CurlEasy.h"

namespace Varnok::Components {

// The conversation as a person reads it: "> " commands, "< " replies, "* " libcurl's notes, the message
// data as one line with its size. The password is masked before anything is kept.
class SmtpTranscript {
  public:
    void UseMask(PasswordMask mask) { mask_ = std::move(mask); }
    void Add(TrafficKind kind, std::string_view bytes);
    [[nodiscard]] std::string Text() const;
    [[nodiscard]] const PasswordMask& Mask() const noexcept { return mask_; }

  private:
    void AddLine(std::string_view prefix, std::string_view bytes);
    [[nodiscard]] std::string DataLine() const;

    std::string text_;
    std::uint64_t dataBytes_ = 0;  // message data sent since the last line
    PasswordMask mask_;
};

}  // namespace Varnok::Components
