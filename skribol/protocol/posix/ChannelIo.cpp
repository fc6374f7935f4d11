/*
 * Moves bytes over one end of a socket pair without ever blocking in recv or send: waiting happens
 * only in WaitFor, through poll, so that time limits hold. ReadSome waits first and then reads;
 * WriteSome tries first and waits only when the socket is full. Either may move fewer bytes than
 * asked, and the caller loops.
 */
#include "protocol/ChannelIo.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "protocol/Codec.h"

namespace Skribol::Protocol {
namespace {

int Fd(EndHandle end) {
    return static_cast<int>(end);
}

// false when nothing came within waitMs.
bool WaitFor(EndHandle end, short events, int waitMs) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so that signals do not stretch the wait: with 1000 ms, interrupted after 400,
    // the next poll gets about 600. A negative waitMs never uses it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int left = -1;
        if (waitMs >= 0) {
            const auto remaining =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            left = remaining.count() > 0 ? static_cast<int>(remaining.count()) : 0;
        }
        pollfd entry{Fd(end), events, 0};
        const int ready = ::poll(&entry, 1, left);
        // Also true after a hang-up or an error, which poll reports unasked; the recv or send that
        // follows finds out which.
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) throw ProtocolError(std::string("poll: ") + std::strerror(errno));
    }
}

}  // namespace

Io ReadSome(EndHandle end, char* into, std::size_t size, int waitMs, std::size_t& got) {
    got = 0;
    if (!WaitFor(end, POLLIN, waitMs)) return Io::TimedOut;
    for (;;) {
        const ssize_t read = ::recv(Fd(end), into, size, MSG_DONTWAIT);
        if (read > 0) {
            got = static_cast<std::size_t>(read);
            return Io::Done;
        }
        // size must not be 0, as recv would then return 0 too and look like a hang-up.
        if (read == 0 || errno == ECONNRESET) return Io::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(end, POLLIN, waitMs)) return Io::TimedOut;
            continue;
        }
        throw ProtocolError(std::string("Lesen fehlgeschlagen: ") + std::strerror(errno));
    }
}

Io WriteSome(EndHandle end, const char* from, std::size_t size, int waitMs, std::size_t& sent) {
    sent = 0;
    for (;;) {
        // Without MSG_NOSIGNAL, a peer that is gone would raise SIGPIPE, which by default ends the
        // process, instead of an error.
        const ssize_t written = ::send(Fd(end), from, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            sent = static_cast<std::size_t>(written);
            return Io::Done;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(end, POLLOUT, waitMs)) return Io::TimedOut;
            continue;
        }
        throw ProtocolError(std::string("Gegenstelle nicht erreichbar: ") + std::strerror(errno));
    }
}

// A wait of 0 makes poll look once and return.
bool PeerReadable(EndHandle end) {
    return WaitFor(end, POLLIN, 0);
}

}  // namespace Skribol::Protocol
