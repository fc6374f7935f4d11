/*
 * Wraps the socket calls made beside libcurl for POSIX and folds send and receive results into
 * Outcome values, so callers need not look at errno. Wait tells when a socket is worth trying,
 * Send and Receive make a single attempt each, and WouldBlock means waiting again. The name and
 * address lookups ask the system and give nothing on failure; small owner types free the address
 * list and the probe socket on every way out.
 */
#include "components/system/Sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

namespace Varnok::Components::Sockets {
namespace {

struct AddrInfoFree {
    void operator()(addrinfo* info) const noexcept { freeaddrinfo(info); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoFree>;

// Runs on every return, also where socket() failed: fd is then -1 and nothing is closed.
struct SocketClose {
    int fd;
    ~SocketClose() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

int Wait(curl_socket_t socket, int events, int milliseconds) noexcept {
    const auto asked = static_cast<short>(((events & Readable) != 0 ? POLLIN : 0) |
                                          ((events & Writable) != 0 ? POLLOUT : 0));
    pollfd entry{socket, asked, 0};
    // A timeout, an interrupting signal and a failed poll all give 0, so 0 does not prove that the
    // full time has passed.
    if (::poll(&entry, 1, milliseconds) <= 0) return 0;
    int came = 0;
    // poll reports POLLHUP and POLLERR even when not asked for them, so a wait for Writable alone
    // may return Readable as well; a Receive then tells the end from the error.
    if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0) came |= Readable;
    if ((entry.revents & POLLOUT) != 0) came |= Writable;
    return came;
}

Transfer Send(curl_socket_t socket, const char* data, std::size_t size) noexcept {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent >= 0) return {Outcome::Done, static_cast<std::size_t>(sent)};
    // An interrupted call moved no bytes, so it counts as one to try again and not as a broken
    // connection.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {Outcome::WouldBlock, 0};
    return {Outcome::Failed, 0};
}

Transfer Receive(curl_socket_t socket, char* buffer, std::size_t size) noexcept {
    const ssize_t got = ::recv(socket, buffer, size, 0);
    if (got > 0) return {Outcome::Done, static_cast<std::size_t>(got)};
    // recv gives 0 once the peer has ended its side; a size of 0 would look the same, so size must
    // be above 0.
    if (got == 0) return {Outcome::Closed, 0};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {Outcome::WouldBlock, 0};
    return {Outcome::Failed, 0};
}

int Close(curl_socket_t socket) noexcept {
    return ::close(socket);
}

void ShutDown(curl_socket_t socket) noexcept {
    ::shutdown(socket, SHUT_RDWR);
}

void AcknowledgeAtOnce(curl_socket_t socket) noexcept {
#ifdef TCP_QUICKACK
    // Asked for while an ACK is due, it sends it.
    const int on = 1;
    (void)::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    (void)socket;
#endif
}

std::optional<std::string> HostName() {
    // Zero-filled and offered one byte short, so a terminator remains whatever gethostname writes.
    std::array<char, 256> own{};
    if (gethostname(own.data(), own.size() - 1) != 0) return std::nullopt;
    return std::string(own.data());
}

std::optional<std::string> CanonicalName(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
    const AddrInfoPtr info(found);
    if (info->ai_canonname == nullptr) return std::nullopt;
    return std::string(info->ai_canonname);
}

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
    if (probe.fd < 0 || connect(probe.fd, info->ai_addr, info->ai_addrlen) != 0) return std::nullopt;
    sockaddr_storage local{};
    socklen_t size = sizeof(local);
    if (getsockname(probe.fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (local.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(local);
        if (inet_ntop(AF_INET, &v4.sin_addr, text.data(), text.size()) == nullptr) return std::nullopt;
        return LocalAddress{false, text.data()};
    }
    if (local.ss_family != AF_INET6) return std::nullopt;
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(local);
    if (inet_ntop(AF_INET6, &v6.sin6_addr, text.data(), text.size()) == nullptr) return std::nullopt;
    return LocalAddress{true, text.data()};
}

}  // namespace Varnok::Components::Sockets
