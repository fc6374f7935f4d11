// Stands in for the editor program at the other end of the pipe: takes each request in the real frames, as
// the editor does, and answers as the editor would, as the call's title asks:
// - "sent": GESENDET with the content as it came;
// - "deferred": SPAETER_SENDEN, the subject prefixed "Re: ", the body the hex of the subject's bytes as they
//   came;
// - "cancelled": ABGEBROCHEN;
// - "search": asks the host's search for window 4711, then SPAETER_SENDEN with the answer as To and the hex
//   of its bytes as they came as CC ("absent" when none came);
// - "owner": SPAETER_SENDEN with the owner it was told as the subject;
// - "server": SPAETER_SENDEN with what it was told of the server as the subject (the password's length only);
// - "pid": SPAETER_SENDEN with its process id as the subject;
// - "chatty": as "pid", with a frame after the result in the same write, so that it stands in the pipe when
//   the call returns: a program that speaks while idle;
// - "die": ends without a result;
// - "hold DIR": writes DIR\open, waits until DIR\release exists, then ABGEBROCHEN.
// Between calls it waits for the next request, as the editor does; a failure box is confirmed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "protocol/Channel.h"
#include "protocol/ChannelIo.h"
#include "protocol/Codec.h"
#include "protocol/Messages.h"

using namespace Skribol;
using Protocol::Kind;

namespace {

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (const unsigned char byte : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

bool Exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Protocol::EditorResult Answer(const Protocol::Channel& channel, const Protocol::OpenRequest& open) {
    const std::string mode = open.Title.value_or("");
    Protocol::EditorResult result;
    auto content = open.MailContentInfoInput.Clone();
    if (mode == "sent") {
        result.RetVal = Globals::GESENDET;
    } else if (mode == "deferred") {
        result.RetVal = Globals::SPAETER_SENDEN;
        content.TextBody = Hex(content.Subject.value_or(""));
        content.Subject = "Re: " + content.Subject.value_or("");
    } else if (mode == "search") {
        channel.Send(Kind::SearchRequest, Protocol::EncodeSearchRequest(4711));
        Protocol::Frame frame;
        if (channel.Receive(frame) != Protocol::Received::Frame || frame.kind != Kind::SearchAnswer)
            std::exit(4);
        const auto answer = Protocol::DecodeSearchAnswer(frame.payload);
        result.RetVal = Globals::SPAETER_SENDEN;
        content.To = answer;
        content.CC = answer ? Hex(*answer) : "absent";
    } else if (mode == "owner") {
        result.RetVal = Globals::SPAETER_SENDEN;
        content.Subject = std::to_string(open.HwndOwner);
    } else if (mode == "server") {
        result.RetVal = Globals::SPAETER_SENDEN;
        const auto& server = open.MailServerParams;
        content.Subject = !server ? "none"
                                  : server->Server.value_or("") + " " + server->User.value_or("") + " " +
                                        std::to_string(server->Password.value_or("").size()) + " " +
                                        std::to_string(server->AuthType);
    } else if (mode == "pid" || mode == "chatty") {
        result.RetVal = Globals::SPAETER_SENDEN;
        content.Subject = std::to_string(::GetCurrentProcessId());
    } else if (mode == "die") {
        ::ExitProcess(7);
    } else if (mode.starts_with("hold ")) {
        const std::string folder = mode.substr(5);
        if (FILE* open_marker = std::fopen((folder + "\\open").c_str(), "w")) std::fclose(open_marker);
        while (!Exists(folder + "\\release")) ::Sleep(50);
        result.RetVal = Globals::ABGEBROCHEN;
    } else {
        result.RetVal = Globals::ABGEBROCHEN;
    }
    if (result.RetVal == Globals::GESENDET || result.RetVal == Globals::SPAETER_SENDEN)
        result.MailContentInfoOutput = std::move(content);
    return result;
}

std::string Framed(Kind kind, const std::string& payload) {
    Protocol::Writer header;
    header.U32(static_cast<std::uint32_t>(payload.size()));
    header.U8(static_cast<std::uint8_t>(kind));
    return header.Bytes() + payload;
}

void SendWithChatter(Protocol::EndHandle end, const std::string& result) {
    const std::string bytes = Framed(Kind::Result, result) + Framed(Kind::TraceState, std::string(1, '\1'));
    std::size_t sent = 0;
    if (Protocol::WriteSome(end, bytes.data(), bytes.size(), -1, sent) != Protocol::Io::Done ||
        sent != bytes.size())
        std::exit(5);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const auto end = static_cast<Protocol::EndHandle>(std::strtoll(argv[1], nullptr, 10));
    const Protocol::Channel channel(end);
    try {
        for (;;) {
            Protocol::Frame frame;
            // As the editor, it ends after a minute without a call.
            const auto received = channel.Receive(frame, 60 * 1000);
            if (received != Protocol::Received::Frame) return 0;
            channel.Send(Kind::Accepted, {});
            if (frame.kind == Kind::FailureBox) {
                channel.Send(Kind::BoxConfirmed, {});
                continue;
            }
            if (frame.kind != Kind::Open) return 3;
            const auto open = Protocol::DecodeOpen(frame.payload);
            const auto result = Answer(channel, open);
            if (open.Title == "chatty")
                SendWithChatter(end, Protocol::EncodeResult(result));
            else
                channel.Send(Kind::Result, Protocol::EncodeResult(result));
        }
    } catch (const std::exception&) {
        return 3;
    }
}
