#include "protocol/Channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "protocol/Bounds.h"
#include "protocol/Codec.h"

namespace Skribol::Protocol {
namespace {

constexpr std::size_t HeaderBytes = 5;
// A payload is held as it arrives, never ahead of it: a header alone costs no more than this.
constexpr std::size_t FirstPieceBytes = 64U * 1024U;

}  // namespace

std::size_t MaxPayloadFor(Kind kind) noexcept {
    switch (kind) {
        case Kind::SearchRequest: return 8;
        case Kind::TraceState: return 1;
        case Kind::BoxConfirmed:
        case Kind::Accepted: return 0;
        // Its text, cut with a note, and the text's length.
        case Kind::FailureBox: return MaxBoxTextBytes + 256;
        case Kind::Open:
        case Kind::SearchAnswer:
        case Kind::Result: break;
    }
    return MaxPayloadBytes;
}

bool Channel::WaitFor(short events, int waitMs) const {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int left = -1;
        if (waitMs >= 0) {
            const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            left = remaining.count() > 0 ? static_cast<int>(remaining.count()) : 0;
        }
        pollfd entry{fd_, events, 0};
        const int ready = ::poll(&entry, 1, left);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) throw ProtocolError(std::string("poll: ") + std::strerror(errno));
    }
}

void Channel::Send(Kind kind, std::string_view payload) const {
    if (payload.size() > MaxPayloadBytes) throw ProtocolError("Nachricht zu gross zum Senden");
    Writer header;
    header.U32(static_cast<std::uint32_t>(payload.size()));
    header.U8(static_cast<std::uint8_t>(kind));
    for (std::string_view part : {std::string_view(header.Bytes()), payload}) {
        while (!part.empty()) {
            const ssize_t sent = ::send(fd_, part.data(), part.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                part.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!WaitFor(POLLOUT, StallMs)) throw ProtocolError("Gegenstelle nimmt keine Daten mehr an");
                continue;
            }
            throw ProtocolError(std::string("Gegenstelle nicht erreichbar: ") + std::strerror(errno));
        }
    }
}

bool Channel::ReadExactly(char* into, std::size_t size, bool atStart) const {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read = ::recv(fd_, into + got, size - got, MSG_DONTWAIT);
        if (read > 0) {
            got += static_cast<std::size_t>(read);
            continue;
        }
        if (read == 0) {
            if (atStart && got == 0) return false;
            throw ProtocolError("Verbindung mitten in einer Nachricht beendet");
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(POLLIN, StallMs)) throw ProtocolError("Nachricht bleibt unvollstaendig");
            continue;
        }
        if (atStart && got == 0 && errno == ECONNRESET) return false;
        throw ProtocolError(std::string("Lesen fehlgeschlagen: ") + std::strerror(errno));
    }
    return true;
}

Received Channel::Receive(Frame& frame, int waitMs) const {
    if (!WaitFor(POLLIN, waitMs)) return Received::TimedOut;
    std::array<char, HeaderBytes> header{};
    if (!ReadExactly(header.data(), header.size(), true)) return Received::Closed;
    Reader in(std::string_view(header.data(), header.size()));
    const std::uint32_t size = in.U32();
    const std::uint8_t kind = in.U8();
    if (!IsKnownKind(kind)) throw ProtocolError("unbekannte Nachrichtenart " + std::to_string(kind));
    frame.kind = static_cast<Kind>(kind);
    if (size > MaxPayloadFor(frame.kind))
        throw ProtocolError("Nachricht zu gross: " + std::to_string(size) + " Bytes");
    frame.payload.clear();
    std::size_t got = 0;
    while (got < size) {
        const std::size_t next = std::min<std::size_t>(size, std::max(2 * got, FirstPieceBytes));
        frame.payload.resize(next);
        ReadExactly(frame.payload.data() + got, next - got, false);
        got = next;
    }
    return Received::Frame;
}

bool Channel::Readable() const {
    return WaitFor(POLLIN, 0);
}

}  // namespace Skribol::Protocol
