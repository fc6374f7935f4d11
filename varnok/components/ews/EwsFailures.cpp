#include "components/ews/EwsFailures.h"

#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"

namespace Varnok::Components::Ews {

std::string ServerReply(const ResponseMessage& message) {
    if (message.MessageText.empty()) return message.ResponseCode;
    if (message.ResponseCode.empty()) return message.MessageText;
    return message.MessageText + " (" + message.ResponseCode + ")";
}

void RaiseServerError(Side side, const std::string& operation, const std::string& words,
                      std::source_location where) {
    // A fault of many megabytes is still the server's answer; the text for a person gets its start.
    const std::string reply = Quoted(words);
    // A server that gives no words of its own still gets a text: the refusal itself.
    const std::string message =
        reply.empty() ? "Der Exchange-Server hat " + operation + " abgelehnt, ohne einen Grund zu nennen"
                      : "Der Exchange-Server hat " + operation + " abgelehnt: " + reply;
    if (side == Side::Send) throw SmtpServerException(message, reply.empty() ? message : reply, where);
    throw MailServerException(message, where);
}

void RequireSuccess(Side side, const std::string& operation, const SoapResponse& response,
                    std::source_location where) {
    if (response.IsFault()) RaiseServerError(side, operation, response.FaultText(), where);
    if (response.Messages().empty())
        RaiseServerError(side, operation, "die Antwort enthält keine Antwortnachricht", where);
    for (const auto& message : response.Messages()) {
        if (message.ResponseClass == "Error") RaiseServerError(side, operation, ServerReply(message), where);
    }
}

}  // namespace Varnok::Components::Ews
