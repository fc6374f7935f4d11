#pragma once

#include <optional>
#include <string_view>

#include "components/AddressCollection.h"

namespace Varnok::Components {

// The first address of the raw message's own From header, if it has one.
std::optional<MailAddress> SenderOfRawMessage(std::string_view rawMessage);

}  // namespace Varnok::Components
