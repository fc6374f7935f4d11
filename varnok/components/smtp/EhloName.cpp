/*
 * Finds the name for the SMTP greeting, in two stages. The host's own name comes first, as it
 * stands or in the canonical form the resolver gives, and counts only if it passes the check for a
 * fully qualified name. Otherwise a socket is connected towards the server and its local address
 * is written as a literal. Failures along the way give an empty optional, not an exception, and
 * the address list and the socket are released by their owners on every return.
 */
#include "components/smtp/EhloName.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace Varnok::Components {
namespace {

struct AddrInfoFree {
    void operator()(addrinfo* info) const noexcept { freeaddrinfo(info); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoFree>;

struct SocketClose {
    int fd;
    ~SocketClose() {
        if (fd >= 0) close(fd);
    }
};

// At most 63 characters, with no hyphen at either end. An empty label fails too, so "a..b" and a
// name with a trailing dot are refused.
bool IsLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; });
}

// Expects AF_INET or AF_INET6: whatever is not the former is read as the latter. Empty when the
// address cannot be turned into text.
std::string Bracketed(const sockaddr_storage& local) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (local.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(local);
        if (inet_ntop(AF_INET, &v4.sin_addr, text.data(), text.size()) == nullptr) return {};
        return "[" + std::string(text.data()) + "]";
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(local);
    if (inet_ntop(AF_INET6, &v6.sin6_addr, text.data(), text.size()) == nullptr) return {};
    return "[IPv6:" + std::string(text.data()) + "]";
}

}  // namespace

bool IsFullyQualified(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    std::size_t labels = 0;
    std::string_view last;
    while (true) {
        const auto dot = name.find('.');
        const std::string_view label = name.substr(0, dot);
        if (!IsLabel(label)) return false;
        ++labels;
        last = label;
        if (dot == std::string_view::npos) break;
        name.remove_prefix(dot + 1);
    }
    const bool numeric =
        std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isdigit(c); });
    return labels >= 2 && !numeric;
}

std::optional<std::string> FullyQualifiedHostName() {
    std::array<char, 256> own{};
    // One byte less than the buffer holds, so the zero it was filled with still ends a name that
    // was cut off.
    if (gethostname(own.data(), own.size() - 1) != 0) return std::nullopt;
    const std::string name(own.data());
    if (IsFullyQualified(name)) return name;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
    // Owned only from here on: a failed lookup leaves no list to free.
    const AddrInfoPtr info(found);
    if (info->ai_canonname != nullptr && IsFullyQualified(info->ai_canonname)) return info->ai_canonname;
    return std::nullopt;
}

std::optional<std::string> LocalAddressLiteral(const std::string& server, long port) {
    std::string host = server;
    // The resolver takes an IPv6 address without brackets: "[2001:db8::1]" becomes "2001:db8::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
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
    // The address is known only after connect; before it the socket is not bound to one.
    if (getsockname(probe.fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;
    if (local.ss_family != AF_INET && local.ss_family != AF_INET6) return std::nullopt;
    std::string literal = Bracketed(local);
    if (literal.empty()) return std::nullopt;
    return literal;
}

std::optional<std::string> EhloName(const std::string& server, long port) {
    if (auto name = FullyQualifiedHostName()) return name;
    return LocalAddressLiteral(server, port);
}

}  // namespace Varnok::Components
