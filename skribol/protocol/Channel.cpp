/*
 * Moves whole frames over a link whose reads and writes may each take only part of the bytes. Send
 * writes the header and then the payload; Receive reads the header, checks kind and size, and only
 * then takes the payload. Silence or a hang-up between frames is a return value, but inside a
 * frame it throws, since the reader could no longer tell where the next frame starts.
 */
#include "protocol/Channel.h"

#include <algorithm>
#include <array>

#include "protocol/Bounds.h"
#include "protocol/ChannelIo.h"
#include "protocol/Codec.h"

namespace Skribol::Protocol {
namespace {

// Four bytes of payload length and one of kind, as Send writes them.
constexpr std::size_t HeaderBytes = 5;
// A payload is held as it arrives, never ahead of it: a header alone costs no more than this.
constexpr std::size_t FirstPieceBytes = 64U * 1024U;

}  // namespace

std::size_t MaxPayloadFor(Kind kind) noexcept {
    switch (kind) {
        // One U64, the window handle.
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
    // Reached by the kinds that carry mail content or a search answer, which have no tighter limit
    // of their own.
    return MaxPayloadBytes;
}

void Channel::Send(Kind kind, std::string_view payload) const {
    // Checked before the first byte goes out, so a refused payload leaves the link between frames.
    if (payload.size() > MaxPayloadBytes) throw ProtocolError("Nachricht zu gross zum Senden");
    Writer header;
    header.U32(static_cast<std::uint32_t>(payload.size()));
    header.U8(static_cast<std::uint8_t>(kind));
    for (std::string_view part : {std::string_view(header.Bytes()), payload}) {
        while (!part.empty()) {
            std::size_t sent = 0;
            // The stall time starts anew with each piece: a slow peer is fine as long as it keeps
            // taking bytes.
            if (WriteSome(end_, part.data(), part.size(), StallMs, sent) == Io::TimedOut)
                throw ProtocolError("Gegenstelle nimmt keine Daten mehr an");
            part.remove_prefix(sent);
        }
    }
}

Io Channel::ReadExactly(char* into, std::size_t size, bool atStart, int firstWaitMs) const {
    std::size_t got = 0;
    while (got < size) {
        std::size_t read = 0;
        // False for the whole payload, where atStart is false: by then the header has come, so a
        // hang-up is an error.
        const bool first = atStart && got == 0;
        switch (ReadSome(end_, into + got, size - got, first ? firstWaitMs : StallMs, read)) {
            case Io::Done: got += read; break;
            case Io::Closed:
                if (first) return Io::Closed;
                throw ProtocolError("Verbindung mitten in einer Nachricht beendet");
            case Io::TimedOut:
                if (first) return Io::TimedOut;
                throw ProtocolError("Nachricht bleibt unvollstaendig");
        }
    }
    return Io::Done;
}

Received Channel::Receive(Frame& frame, int waitMs) const {
    std::array<char, HeaderBytes> header{};
    switch (ReadExactly(header.data(), header.size(), true, waitMs)) {
        case Io::Done: break;
        case Io::Closed: return Received::Closed;
        case Io::TimedOut: return Received::TimedOut;
    }
    Reader in(std::string_view(header.data(), header.size()));
    const std::uint32_t size = in.U32();
    const std::uint8_t kind = in.U8();
    // Checked on the raw byte, before it is cast and used to look up the size limit.
    if (!IsKnownKind(kind)) throw ProtocolError("unbekannte Nachrichtenart " + std::to_string(kind));
    frame.kind = static_cast<Kind>(kind);
    if (size > MaxPayloadFor(frame.kind))
        throw ProtocolError("Nachricht zu gross: " + std::to_string(size) + " Bytes");
    frame.payload.clear();
    std::size_t got = 0;
    while (got < size) {
        // The buffer at most doubles once the bytes before it have arrived: 200 KiB are read up to
        // 64, then 128, then 200 KiB. An empty payload skips the loop.
        const std::size_t next = std::min<std::size_t>(size, std::max(2 * got, FirstPieceBytes));
        frame.payload.resize(next);
        ReadExactly(frame.payload.data() + got, next - got, false);
        got = next;
    }
    return Received::Frame;
}

bool Channel::Readable() const {
    return PeerReadable(end_);
}

}  // namespace Skribol::Protocol
