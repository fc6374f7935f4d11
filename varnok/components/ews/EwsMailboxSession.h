#pragma once

#include <string>
#include <vector>

#include "components/MailboxSession.h"
#include "components/ServerDescriptions.h"
#include "components/ews/EwsTransport.h"

namespace Varnok::Components::Ews {

// The inbox of one Exchange mailbox. Deletions are gathered and sent as one DeleteItem at Quit,
// moving the items to Deleted Items, so a run that fails on the way deletes nothing.
class EwsMailboxSession final : public MailboxSession {
  public:
    EwsMailboxSession(const MailServer& server, const SessionContext& context);

    void Connect() override;
    std::vector<MailInfo> List() override;
    std::string Header(const MailInfo& info) override;
    std::string Message(const MailInfo& info) override;
    void MarkDeleted(const MailInfo& info) override;
    void Quit() override;
    void Abandon() noexcept override;

  private:
    SoapResponse Send(const SoapRequest& request, Exchange exchange = {});
    static pugi::xml_node OnlyItem(const SoapResponse& response, const std::string& operation);

    EwsTransport transport_;
    std::vector<std::string> deletions_;
};

}  // namespace Varnok::Components::Ews
