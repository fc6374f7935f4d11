#pragma once

#include <set>
#include <string>

#include "components/SendSession.h"

namespace Varnok::Components::Ews {

// The addresses a message names in its own To, Cc and Bcc headers, lower case. Exchange delivers a
// MIME message to these unless the request names its recipients itself.
std::set<std::string> HeaderRecipients(MessageBytes& message);

std::string LowerAddress(std::string_view address);

}  // namespace Varnok::Components::Ews
