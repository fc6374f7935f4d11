#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <curl/curl.h>

// The few socket calls the components make beside libcurl, where POSIX and Winsock differ: one file per
// system (posix/, windows/) carries them, chosen by the build.
namespace Varnok::Components::Sockets {

inline constexpr int Readable = 1;
inline constexpr int Writable = 2;

// Waits up to `milliseconds` for the socket to become ready for `events`; returns those that came (a hang-up
// or an error counts as readable), 0 when none did.
int Wait(curl_socket_t socket, int events, int milliseconds) noexcept;

// What one send or receive did.
enum class Outcome { Done, WouldBlock, Failed, Closed };
struct Transfer {
    Outcome Result;
    std::size_t Bytes;
};
// Never raises a signal for a connection the peer has closed.
Transfer Send(curl_socket_t socket, const char* data, std::size_t size) noexcept;
Transfer Receive(curl_socket_t socket, char* buffer, std::size_t size) noexcept;

// Our ACK of what came goes out now, not with the next thing we write: a server that answers each pipelined
// command with a write of its own, Nagle's algorithm on, holds every reply after the first until that one is
// acknowledged. Asked for before every wait, as the system falls back to delaying ACKs as it sees fit.
void AcknowledgeAtOnce(curl_socket_t socket) noexcept;

// 0 when closed.
int Close(curl_socket_t socket) noexcept;
// Ends both directions, so a later write on the socket fails.
void ShutDown(curl_socket_t socket) noexcept;

// The system's name for this machine, or nothing.
std::optional<std::string> HostName();
// The canonical name the resolver gives for a name, or nothing.
std::optional<std::string> CanonicalName(const std::string& name);

// The local address the system would use towards host:port (chosen by routing, no packet sent).
struct LocalAddress {
    bool IPv6;
    std::string Text;  // "192.0.2.1", "2001:db8::1"
};
std::optional<LocalAddress> LocalAddressTowards(const std::string& host, long port);

}  // namespace Varnok::Components::Sockets
