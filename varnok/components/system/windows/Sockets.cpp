/*
 * Wraps the socket calls made beside libcurl for Winsock, turning its int results and separate
 * error code into the shared Outcome values. Send and Receive make one attempt each, with sizes
 * cut by Limited and failures sorted by WouldBlock, while Wait reports readiness between attempts.
 * The name and address lookups give nothing on failure and release their address list and probe
 * socket through owner types. Winsock must already be running, as nothing here starts it.
 */
#include "components/system/Sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <memory>

namespace Varnok::Components::Sockets {
namespace {

struct AddrInfoFree {
    void operator()(addrinfo* info) const noexcept { freeaddrinfo(info); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoFree>;

// SOCKET is unsigned, so a failed socket() shows as INVALID_SOCKET and not as a negative number.
struct SocketClose {
    SOCKET socket;
    ~SocketClose() {
        if (socket != INVALID_SOCKET) closesocket(socket);
    }
};

// Meaningful only straight after a failed call, as WSAGetLastError holds just this thread's latest
// error.
bool WouldBlock() noexcept {
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

// Winsock counts in int: a request of 3 GiB is cut to 1073741824 bytes, and the Bytes of the
// Transfer tell the caller how far it got.
int Limited(std::size_t size) noexcept {
    constexpr std::size_t Most = 1U << 30U;
    return static_cast<int>(size < Most ? size : Most);
}

}  // namespace

int Wait(curl_socket_t socket, int events, int milliseconds) noexcept {
    const auto asked = static_cast<short>(((events & Readable) != 0 ? POLLRDNORM : 0) |
                                          ((events & Writable) != 0 ? POLLWRNORM : 0));
    WSAPOLLFD entry{socket, asked, 0};
    // 0 stands for a timeout and for a failed WSAPoll alike.
    if (WSAPoll(&entry, 1, milliseconds) <= 0) return 0;
    int came = 0;
    // A hang-up or an error comes back as Readable even if only Writable was asked for, so the
    // caller must be ready for an event it did not request.
    if ((entry.revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0) came |= Readable;
    if ((entry.revents & POLLWRNORM) != 0) came |= Writable;
    return came;
}

// Windows raises no signal for a closed connection.
Transfer Send(curl_socket_t socket, const char* data, std::size_t size) noexcept {
    const int sent = send(socket, data, Limited(size), 0);
    if (sent >= 0) return {Outcome::Done, static_cast<std::size_t>(sent)};
    return {WouldBlock() ? Outcome::WouldBlock : Outcome::Failed, 0};
}

Transfer Receive(curl_socket_t socket, char* buffer, std::size_t size) noexcept {
    const int got = recv(socket, buffer, Limited(size), 0);
    if (got > 0) return {Outcome::Done, static_cast<std::size_t>(got)};
    if (got == 0) return {Outcome::Closed, 0};
    return {WouldBlock() ? Outcome::WouldBlock : Outcome::Failed, 0};
}

int Close(curl_socket_t socket) noexcept {
    return closesocket(socket);
}

void ShutDown(curl_socket_t socket) noexcept {
    shutdown(socket, SD_BOTH);
}

// Windows has no quick-ACK switch per wait; its delayed ACK is the system's setting.
void AcknowledgeAtOnce(curl_socket_t /*socket*/) noexcept {}

// Winsock is started by libcurl's global set-up, which comes before any connection.
std::optional<std::string> HostName() {
    // A name too long for the buffer makes gethostname fail, which gives nothing instead of a cut
    // name.
    std::array<char, 256> own{};
    if (gethostname(own.data(), static_cast<int>(own.size() - 1)) != 0) return std::nullopt;
    return std::string(own.data());
}

std::optional<std::string> CanonicalName(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    // An empty name is turned away before asking, as getaddrinfo on Windows takes it for the local
    // machine.
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
    const AddrInfoPtr info(found);
    if (info->ai_canonname == nullptr) return std::nullopt;
    return std::string(info->ai_canonname);
}

// Only the first address the resolver gives is tried; if the probe cannot connect to it, the
// answer is nothing, even when others follow.
std::optional<LocalAddress> LocalAddressTowards(const std::string& host, long port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (host.empty() || getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return std::nullopt;
    const AddrInfoPtr info(found);
    // A datagram socket connects without a packet: the system only chooses the route and the local address.
    const SocketClose probe{socket(info->ai_family, SOCK_DGRAM, 0)};
    if (probe.socket == INVALID_SOCKET ||
        connect(probe.socket, info->ai_addr, static_cast<int>(info->ai_addrlen)) != 0)
        return std::nullopt;
    sockaddr_storage local{};
    int size = sizeof(local);
    if (getsockname(probe.socket, reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;
    // INET6_ADDRSTRLEN has room for the longest IPv6 text and its terminator, so an IPv4 text fits
    // too.
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (local.ss_family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(local);
        if (inet_ntop(AF_INET, &v4.sin_addr, text.data(), text.size()) == nullptr) return std::nullopt;
        return LocalAddress{false, text.data()};
    }
    if (local.ss_family != AF_INET6) return std::nullopt;
    auto& v6 = reinterpret_cast<sockaddr_in6&>(local);
    if (inet_ntop(AF_INET6, &v6.sin6_addr, text.data(), text.size()) == nullptr) return std::nullopt;
    return LocalAddress{true, text.data()};
}

}  // namespace Varnok::Components::Sockets
