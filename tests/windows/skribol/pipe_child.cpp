// Stands in for the editor program at the other end of the pipe: echoes every frame back as a result. Asked
// for "cut", it sends the start of a frame and ends; for "linger", it answers and then waits for ever, deaf
// to the hang-up; for "holds <value>", it says whether that handle of the host's is open in it.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "protocol/Channel.h"
#include "protocol/ChannelIo.h"
#include "protocol/Codec.h"

using namespace Skribol::Protocol;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const Channel channel(static_cast<EndHandle>(std::strtoll(argv[1], nullptr, 10)));
    try {
        for (;;) {
            Frame frame;
            if (channel.Receive(frame) == Received::Closed) return 0;
            if (frame.payload == "cut") {
                Writer header;
                header.U32(1000);
                header.U8(static_cast<std::uint8_t>(Kind::Result));
                const std::string partial = header.Bytes() + "0123456789";
                std::size_t sent = 0;
                for (std::size_t at = 0; at < partial.size(); at += sent)
                    WriteSome(channel.End(), partial.data() + at, partial.size() - at, StallMs, sent);
                return 0;
            }
            if (frame.payload == "linger") {
                channel.Send(Kind::Result, "lingering");
                ::Sleep(INFINITE);
            }
            if (frame.payload.starts_with("holds ")) {
                const auto value =
                    static_cast<std::uintptr_t>(std::strtoull(frame.payload.c_str() + 6, nullptr, 10));
                DWORD flags = 0;
                // NOLINTNEXTLINE(performance-no-int-to-ptr): the host's handle value
                const bool open = ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE;
                channel.Send(Kind::Result, open ? "open" : "closed");
                continue;
            }
            channel.Send(Kind::Result, frame.payload);
        }
    } catch (const ProtocolError&) {
        return 3;
    }
}
