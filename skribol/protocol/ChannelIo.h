#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of the link between the library and its editor program, as each system moves them: one end of a
// socket pair here, one end of a duplex pipe on Windows. The end is not owned.
namespace Skribol::Protocol {

// A descriptor or a handle value, as the program is told it on its command line.
using EndHandle = std::intptr_t;

enum class Io { Done, Closed, TimedOut };

// Takes what has come, at most size bytes, waiting up to waitMs (-1: for ever) for the first: Done with
// got > 0, Closed when the peer hung up. Throws ProtocolError when the end fails otherwise.
Io ReadSome(EndHandle end, char* into, std::size_t size, int waitMs, std::size_t& got);
// Hands on at least one of size bytes, waiting up to waitMs for room: Done with sent > 0. Throws
// ProtocolError when the peer is gone.
Io WriteSome(EndHandle end, const char* from, std::size_t size, int waitMs, std::size_t& sent);
// Whether the peer has hung up or sent something, without taking anything.
bool PeerReadable(EndHandle end);

}  // namespace Skribol::Protocol
