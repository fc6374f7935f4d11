#pragma once

#include <cstdint>
#include <string>

namespace Varnok::Components {

// The EWS address of a server: https://<Server>[:<Port>]/EWS/Exchange.asmx, or Server itself when it
// already is an https:// URL (its own port and path win; a bare URL gets the usual path).
// Any other scheme is refused: credentials never travel over plain HTTP.
std::string EwsEndpoint(const std::string& server, std::int32_t port);

}  // namespace Varnok::Components
