// An answer of an Exchange server: SOAP fault or response messages, and the texts made of them for the send
// and the receive side.
#include <string>

#include "FuzzCheck.h"
#include "components/ews/EwsFailures.h"
#include "components/ews/EwsSoap.h"
#include "components/failures/MailException.h"

namespace {

void RequireTextOnFailure(Varnok::Components::Ews::Side side,
                          const Varnok::Components::Ews::SoapResponse& response) {
    using namespace Varnok;
    try {
        Components::Ews::RequireSuccess(side, "FindItem", response);
    } catch (const Components::MailException& e) {
        Fuzz::Require(!e.Message().empty(), "a failure with a text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Varnok;
    using namespace Varnok::Components::Ews;
    Fuzz::OnSmallStack([&] {
        const auto response = SoapResponse::Parse(std::string(Fuzz::Text(data, size)));
        if (!response) return;
        for (const auto& message : response->Messages()) {
            (void)ServerReply(message);
            (void)NamespaceOf(message.Node);
            (void)Descendant(message.Node, "Items");
        }
        RequireTextOnFailure(Side::Send, *response);
        RequireTextOnFailure(Side::Receive, *response);
    });
    return 0;
}
