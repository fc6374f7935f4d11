#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace Varnok::Components {

// What one transfer may take of memory and time before it is cut off. A server's reply is outside input:
// without bounds an endless reply grows the process until it dies, and a trickle holds the call for ever.
struct TransferBounds {
    std::size_t MaxBytes = 0;  // reply data kept; 0: unbounded
    // A transfer may last BaseSeconds, and a second more for each EarnBytes that crossed: a large reply
    // flowing at a real rate goes through, a server sending just enough to look alive does not. 0: unbounded.
    long BaseSeconds = 0;
    std::size_t EarnBytes = 0;
    // Once reply data flows, each window of the stall time-out must carry this many bytes a second.
    std::size_t FloorBytesPerSecond = 0;
};

// libcurl's own bound on the response lines of one transfer (status and header lines, a mailbox server's
// untagged lines, an SMTP reply); it ends the transfer beyond it.
constexpr std::size_t ResponseLinesLimit = 300 * 1024;

// Why the bounds cut a transfer off; Lines: libcurl's bound on response lines.
enum class Overrun { None, Size, Time, Trickle, Lines };

// The time rules of the bounds over one transfer, for libcurl's transfers and our own wire alike: the
// allowance with the time its bytes earned, and the floor on the rate once reply data flows.
class TransferPace {
  public:
    using Clock = std::chrono::steady_clock;

    void Start(const TransferBounds& bounds, long stallSeconds, Clock::time_point now) noexcept;
    // The first reply data starts the floor's window: connecting, logging in and waiting for the answer are
    // the stall time-out's and the reply time-out's.
    void ReplyFlows(Clock::time_point now) noexcept;
    // Bytes that crossed: they earn time, and count toward the floor once the reply flows.
    void Crossed(std::size_t bytes) noexcept { crossed_ += bytes; }
    // None, Time or Trickle.
    [[nodiscard]] Overrun Check(Clock::time_point now) noexcept;

  private:
    TransferBounds bounds_;
    long stallSeconds_ = 0;
    Clock::time_point started_;
    std::size_t crossed_ = 0;
    bool flowing_ = false;
    Clock::time_point windowStart_;
    std::size_t windowCrossed_ = 0;
};

// Who was asked for what, for the failure text.
struct OverrunSubject {
    std::string_view Server;  // "POP3", "Exchange"
    std::string_view Host;    // "mail.example.org", an endpoint URL
    std::string_view What;    // accusative: "einen Nachrichtenkopf", "die Antwort auf FindItem"
};

// "8 MiB", "64 KiB", "512 Bytes"
std::string ByteSize(std::size_t bytes);
// The German text for a transfer the bounds cut off, naming the bound.
std::string OverrunText(Overrun overrun, const TransferBounds& bounds, long stallSeconds,
                        const OverrunSubject& subject);

}  // namespace Varnok::Components
