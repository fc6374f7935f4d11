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

// Messages of our own, made of the payload, read back as they were written: a field the reader skips or reads
// in another order than the writer fails here, whatever the peer sent.
void CheckOwnMessages(const Frame& frame) {
    const std::string& text = frame.payload;
    const std::size_t bits = text.size();
    OpenRequest open;
    open.Title = text;
    open.HwndOwner = bits * 0x9E3779B97F4A7C15ULL;
    open.TraceOn = (bits & 1) != 0;
    if ((bits & 2) != 0) {
        Varnok::SendMail::MailServerParamsSend server;
        server.Server = text;
        server.Password = text;
        server.Port = static_cast<std::int32_t>(bits);
        server.UseSSL = true;
        open.MailServerParams = server;
    }
    open.MailContentInfoInput.Subject = text;
    open.MailContentInfoInput.HTMLBody = text;
    open.MailContentInfoInput.Wichtigkeit = -static_cast<std::int32_t>(bits);
    open.MailContentInfoInput.HtmlMail = (bits & 4) != 0;
    if ((bits & 8) != 0) {
        Skribol::Globals::MailEditorControlSettings settings;
        settings.BtnCCActive = false;
        settings.BtnAlleAbbrechenVisible = (bits & 16) != 0;
        open.EditorControlSettings = settings;
    }
    open.HostSearch = (bits & 32) != 0;
    const std::string encoded = EncodeOpen(open);
    Require(EncodeOpen(DecodeOpen(encoded)) == encoded, "our open request read back");
    Require(DecodeFailureBox(EncodeFailureBox(text)) == text, "our failure box read back");
    Require(DecodeSearchAnswer(EncodeSearchAnswer(text)) == text, "our search answer read back");
    EditorResult result;
    result.RetVal = static_cast<Skribol::Globals::SendMailWithEditorRetVals>(bits % 5);
    if (result.RetVal == Skribol::Globals::GESENDET || result.RetVal == Skribol::Globals::SPAETER_SENDEN)
        result.MailContentInfoOutput = open.MailContentInfoInput;
    const std::string encodedResult = EncodeResult(result);
    Require(EncodeResult(DecodeResult(encodedResult)) == encodedResult, "our result read back");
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
                CheckOwnMessages(frame);
            } catch (const ProtocolError&) {
                Require(false, "our own messages read");
            }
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
