// A DLL built from the library's process files, as skribol.dll is: RunPipeChecks starts the program beside it
// as the library starts its editor and talks to it over the pipe; prints what it saw, one fact a line, for
// the test to read. "orphan" ends the host while the program lingers.
#include <windows.h>

#include <cstdio>
#include <string>

#include "process/EditorProcess.h"
#include "protocol/Codec.h"

using namespace Skribol;
using Protocol::Kind;
using Protocol::Received;

namespace {

std::string Pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return text;
}

void Checks(const std::string& mode) {
    // Another thread's handle, open and inheritable while the program starts: it must not reach the program.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE stray = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    auto process = Process::EditorProcess::Start();
    std::printf("started %ld\n", process->Pid());
    const auto& channel = process->Channel();
    Protocol::Frame frame;
    // Larger than the pipe's buffer in both directions, so that both sides wait for each other.
    const std::string big = Pattern(3 * 1024 * 1024 + 17);
    channel.Send(Kind::Open, big);
    const bool echoed =
        channel.Receive(frame) == Received::Frame && frame.kind == Kind::Result && frame.payload == big;
    std::printf("echo %s\n", echoed ? "same" : "different");
    channel.Send(Kind::Open, "holds " + std::to_string(reinterpret_cast<std::uintptr_t>(stray)));
    channel.Receive(frame);
    std::printf("stray handle %s\n", frame.payload.c_str());
    if (mode == "orphan") {
        channel.Send(Kind::Open, "linger");
        channel.Receive(frame);
        std::printf("%s\n", frame.payload.c_str());
        std::fflush(stdout);
        ::ExitProcess(0);
    }
    std::printf("quiet %s\n", channel.Receive(frame, 300) == Received::TimedOut ? "timed-out" : "not");
    std::printf("readable %s\n", channel.Readable() ? "yes" : "no");
    channel.Send(Kind::Open, "cut");
    try {
        channel.Receive(frame);
        std::printf("cut accepted\n");
    } catch (const Protocol::ProtocolError& error) {
        std::printf("cut refused: %s\n", error.what());
    }
    std::printf("readable after end %s\n", channel.Readable() ? "yes" : "no");
    try {
        channel.Send(Kind::Open, "after");
        std::printf("send after end accepted\n");
    } catch (const Protocol::ProtocolError& error) {
        std::printf("send after end refused\n");
    }
}

}  // namespace

extern "C" __declspec(dllexport) int RunPipeChecks(const char* mode) {
    try {
        Checks(mode);
        return 0;
    } catch (const std::exception& error) {
        std::printf("failed: %s\n", error.what());
        return 1;
    }
}
