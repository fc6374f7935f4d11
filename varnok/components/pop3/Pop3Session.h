#pragma once

#include "components/MailboxSession.h"
#include "components/mailbox/MailboxTransfer.h"

namespace Varnok::Components {

// A POP3 mailbox session. Deletions are gathered and sent (DELE) just before QUIT: libcurl ends a session
// with QUIT after any refused command, which would otherwise commit earlier deletions on a failure path.
class Pop3Session final : public MailboxSession {
  public:
    Pop3Session(const MailServer& server, const SessionContext& context);

    void Connect() override;
    std::vector<MailInfo> List() override;
    std::string Header(const MailInfo& info) override;
    std::string Message(const MailInfo& info) override;
    void MarkDeleted(const MailInfo& info) override;
    void Quit() override;
    void Abandon() noexcept override;

  private:
    MailboxTransfer transfer_;
    std::vector<std::string> pendingDeletions_;
};

// The listing of POP3 LIST: "number size" per line.
std::vector<MailInfo> ParsePop3Listing(std::string_view listing);

}  // namespace Varnok::Components
