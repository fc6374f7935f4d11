// What the editor program and the library read from each other's end of their socket: frames (a 4-byte
// length, a kind, the payload), and in each the message of its kind. Either side may be another program than
// ours.
#include <string>

#include "FedSocket.h"
#include "FuzzCheck.h"
#include "protocol/Channel.h"
#include "protocol/Codec.h"
#include "protocol/Messages.h"

namespace {

using namespace Skribol::Protocol;
using Varnok::Fuzz::Require;

constexpr std::size_t HeaderBytes = 5;

// A message reads back to the bytes it came as: no field is lost or read twice, and nothing is read past it.
void CheckMessage(const Frame& frame) {
    const std::string& payload = frame.payload;
    switch (frame.kind) {
        case Kind::Open:
            Require(EncodeOpen(DecodeOpen(payload)) == payload, "an open request read back");
            break;
        case Kind::FailureBox:
            Require(EncodeFailureBox(DecodeFailureBox(payload)) == payload, "a failure box read back");
            break;
        case Kind::SearchAnswer:
            Require(EncodeSearchAnswer(DecodeSearchAnswer(payload)) == payload, "a search answer read back");
            break;
        case Kind::SearchRequest:
            Require(EncodeSearchRequest(DecodeSearchRequest(payload)) == payload,
                    "a search request read back");
            break;
        case Kind::TraceState:
            Require(EncodeTraceState(DecodeTraceState(payload)) == payload, "a trace state read back");
            break;
        case Kind::Result:
            Require(EncodeResult(DecodeResult(payload)) == payload, "a result read back");
            break;
        case Kind::BoxConfirmed:
        case Kind::Accepted: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Varnok;
    Fuzz::FedSocket socket;
    socket.Feed(Fuzz::Text(data, size), Fuzz::FedSocket::Then::StopsSending);
    const Channel channel(socket.Fd());
    std::size_t framed = 0;
    try {
        for (Frame frame;;) {
            // The input is all there or ended: nothing is waited for.
            const Received received = channel.Receive(frame, 10'000);
            Require(received != Received::TimedOut, "the end of the input seen");
            if (received == Received::Closed) break;
            Require(IsKnownKind(static_cast<std::uint8_t>(frame.kind)), "a frame of a known kind");
            Require(frame.payload.size() <= MaxPayloadBytes, "a frame within its bound");
            framed += HeaderBytes + frame.payload.size();
            Require(framed <= size, "a frame of bytes that came");
            try {
                CheckMessage(frame);
            } catch (const ProtocolError& e) {
                Require(*e.what() != '\0', "a refused message with a text");
            }
        }
        Require(framed == size, "every byte in a frame when the peer hangs up between frames");
    } catch (const ProtocolError& e) {
        Require(*e.what() != '\0', "a refused frame with a text");
    }
    return 0;
}
