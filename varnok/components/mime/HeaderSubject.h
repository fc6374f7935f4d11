#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Varnok::Components {

// The decoded subject of a message's header (RFC 2047, any charset), absent when it has none.
std::optional<std::string> DecodedSubject(std::string_view content);

}  // namespace Varnok::Components
