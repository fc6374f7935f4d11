#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Varnok::Components {

// The name to greet a server with (RFC 5321 4.1.4): the host's fully qualified domain name, or where it has
// none, the address literal of the local end of a connection to the server ("[192.0.2.1]",
// "[IPv6:2001:db8::1]"). Absent when neither can be found (the server's name does not resolve).
std::optional<std::string> EhloName(const std::string& server, long port);

// The host's fully qualified name: its own name where that has a domain, else the canonical name it resolves
// to. Absent for a bare name such as "vm".
std::optional<std::string> FullyQualifiedHostName();

// Whether the name is a fully qualified domain name: dot-separated labels of letters, digits and hyphens,
// at least two, the last not all digits.
bool IsFullyQualified(std::string_view name);

// The local address the system picks for a connection to the server's first address, as an address literal.
std::optional<std::string> LocalAddressLiteral(const std::string& server, long port);

}  // namespace Varnok::Components
