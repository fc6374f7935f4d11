#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "components/SendSession.h"
#include "components/ServerDescriptions.h"
#include "components/ews/EwsRequests.h"
#include "components/ews/EwsTransport.h"

namespace Varnok::Components::Ews {

// Sends through an Exchange endpoint: one CreateItem (SendOnly) per message, the MIME as written.
// Recipients: the message's own To/Cc headers when they are exactly the envelope's visible
// recipients; otherwise (a forward, a refused recipient left out) the envelope's visible recipients
// as t:ToRecipients, which take the place of the header recipients. Blind recipients always go as
// t:BccRecipients, so they are delivered and never shown.
class EwsSendSession final : public SendSession {
  public:
    EwsSendSession(const SmtpServer& server, const SessionContext& context);

    void Connect() override;
    void Send(const Envelope& envelope, MessageBytes& message,
              const RefusedRecipientHandler& onRefused) override;
    void Quit() override;
    void Abandon() noexcept override;

  private:
    EwsTransport transport_;
};

// Splits the envelope into what a CreateItem names besides the MIME content; absent when no request
// could reach exactly these recipients without showing blind ones to each other.
std::optional<ExplicitRecipients> RecipientsToName(const std::vector<MailAddress>& recipients,
                                                   const std::vector<MailAddress>& blind,
                                                   const std::set<std::string>& inHeaders);

}  // namespace Varnok::Components::Ews
