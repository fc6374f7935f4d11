#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <skribol/skribol.h>

#include "protocol/ChannelIo.h"
#include "protocol/Messages.h"

// Frames over one end of the link to the other process: a 4-byte length, a kind byte, the payload. The end is
// not owned.
// A frame is bounded in size; once it has begun, the rest must keep coming, and a send must keep going.
namespace Skribol::Protocol {

// A body of tens of megabytes fits, with its HTML form beside it.
inline constexpr std::size_t MaxPayloadBytes = SKRIBOL_MAX_MESSAGE_BYTES;
// What a frame of the kind may hold at most: a header announcing more is refused before its payload.
std::size_t MaxPayloadFor(Kind kind) noexcept;
// Between two pieces of one frame, in either direction.
inline constexpr int StallMs = 30000;

struct Frame {
    Kind kind = Kind::Open;
    std::string payload;
};

enum class Received { Frame, Closed, TimedOut };

class Channel {
  public:
    explicit Channel(EndHandle end) : end_(end) {}

    // Throws ProtocolError when the peer is gone or stops taking bytes.
    void Send(Kind kind, std::string_view payload) const;
    // Waits for the next frame: up to waitMs for its first byte (-1: for ever), then within StallMs for each
    // further piece. Closed: the peer hung up between frames. A frame that is cut off, too large or of an
    // unknown kind throws ProtocolError.
    Received Receive(Frame& frame, int waitMs = -1) const;
    // Whether the peer has hung up or sent something, without taking anything.
    [[nodiscard]] bool Readable() const;

    [[nodiscard]] EndHandle End() const { return end_; }

  private:
    // Reads exactly size bytes. With atStart, up to firstWaitMs for the first one, and Closed or TimedOut
    // when none came; otherwise either throws.
    Io ReadExactly(char* into, std::size_t size, bool atStart, int firstWaitMs = StallMs) const;

    EndHandle end_;
};

}  // namespace Skribol::Protocol
