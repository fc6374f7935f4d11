#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "FuzzCheck.h"

namespace Varnok::Fuzz {

// A server on the loopback that plays a script: its parts, parted by the byte 0x1E, are its replies. The
// first comes when the client connects, each further one once the client sent a line, or once the client's
// thread sleeps in poll with nothing more to say (it waits for the rest of a reply the part left open); then
// the server stops sending and ends the connection once the client has. libcurl connects to it as to any
// server: the session under test is the product's own.
class ScriptedServer {
  public:
    static constexpr char Separator = '\x1e';

    ScriptedServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        Require(fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                    ::listen(fd_, 16) == 0 &&
                    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0,
                "a listening socket on the loopback");
        port_ = ntohs(address.sin_port);
    }
    ~ScriptedServer() { ::close(fd_); }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    [[nodiscard]] int Port() const noexcept { return port_; }

    // One connection played on a thread of its own; it must be gone before the next begins.
    class Play {
      public:
        // The client runs on the calling thread.
        Play(const ScriptedServer& server, std::string_view script)
            : thread_([&server, script, client = static_cast<pid_t>(::gettid())] {
                  server.Serve(script, client);
              }) {}
        ~Play() { thread_.join(); }
        Play(const Play&) = delete;
        Play& operator=(const Play&) = delete;

      private:
        std::thread thread_;
    };

  private:
    // How long the client's thread must sleep in poll, without waking, to count as waiting.
    static constexpr int SettleMs = 1;
    // Beyond this a client that neither sends nor waits is taken to wait.
    static constexpr int MostPauseMs = 1000;
    // How long the client has to connect, and to hang up at the end.
    static constexpr int PatienceMs = 10'000;

    void Serve(std::string_view script, pid_t clientThread) const {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, PatienceMs) != 1) return;
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        std::string heard;
        bool open = true;
        for (std::size_t at = 0; at <= script.size() && open;) {
            const std::size_t end = std::min(script.find(Separator, at), script.size());
            SendAll(client, script.substr(at, end - at));
            at = end + 1;
            if (at <= script.size()) open = AwaitLine(client, clientThread, heard);
        }
        ::shutdown(client, SHUT_WR);
        while (open && Read(client, heard, PatienceMs) > 0) heard.clear();
        // A reset, not a close: neither end keeps the connection in TIME_WAIT, however many a run makes.
        const linger reset{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        ::close(client);
    }

    static void SendAll(int client, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    // What came within waitMs: its size, 0 at the client's end, -1 when nothing came.
    static ssize_t Read(int client, std::string& into, int waitMs) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, waitMs) != 1) return -1;
        std::array<char, 4096> chunk{};
        const ssize_t got = ::recv(client, chunk.data(), chunk.size(), 0);
        if (got > 0) into.append(chunk.data(), static_cast<std::size_t>(got));
        return got < 0 ? 0 : got;
    }

    // The client's thread sleeps in poll, and how often it went to sleep so far.
    static bool Polling(pid_t thread, long& sleeps) {
        const std::string task = "/proc/self/task/" + std::to_string(thread);
        std::ifstream syscall(task + "/syscall");
        long number = -1;
        if (!(syscall >> number) || (number != SYS_poll && number != SYS_ppoll)) return false;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                sleeps = std::stol(line.substr(line.find(':') + 1));
                return true;
            }
        }
        return false;
    }

    // Until the client sent a line or waits; false once it hung up.
    static bool AwaitLine(int client, pid_t clientThread, std::string& heard) {
        for (int paused = 0; paused < MostPauseMs; paused += SettleMs) {
            if (const auto newline = heard.find('\n'); newline != std::string::npos) {
                heard.erase(0, newline + 1);
                return true;
            }
            long before = 0;
            long after = 0;
            const bool polling = Polling(clientThread, before);
            const ssize_t got = Read(client, heard, SettleMs);
            if (got == 0) return false;
            if (got < 0 && polling && Polling(clientThread, after) && after == before) return true;
        }
        return true;
    }

    int fd_ = -1;
    int port_ = 0;
};

}  // namespace Varnok::Fuzz
