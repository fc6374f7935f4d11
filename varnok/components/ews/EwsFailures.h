#pragma once

#include <source_location>
#include <string>

#include "components/ews/EwsSoap.h"

namespace Varnok::Components::Ews {

// Which component a session belongs to decides the kind of a server's refusal.
enum class Side { Send, Receive };

// "MessageText (ResponseCode)", the server's own words; "" where it gave none.
std::string ServerReply(const ResponseMessage& message);

// SmtpServerException on the send side (ErrorMessage: the reply), MailServerException on the receive side.
// An empty reply gives a text that names the refused operation.
[[noreturn]] void RaiseServerError(Side side, const std::string& operation, const std::string& reply,
                                   std::source_location where = std::source_location::current());

// A fault, no response message, or a message of class Error raises the side's server error.
void RequireSuccess(Side side, const std::string& operation, const SoapResponse& response,
                    std::source_location where = std::source_location::current());

}  // namespace Varnok::Components::Ews
