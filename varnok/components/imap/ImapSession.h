#pragma once

#include <string>
#include <vector>

#include "components/MailboxSession.h"
#include "components/mailbox/MailboxTransfer.h"

namespace Varnok::Components {

// An IMAP session on INBOX. The mailbox is opened read-only (EXAMINE), so reading marks nothing as seen;
// deletions are gathered and carried out at Quit (STORE \Deleted, EXPUNGE).
class ImapSession final : public MailboxSession {
  public:
    ImapSession(const MailServer& server, const SessionContext& context);

    void Connect() override;
    std::vector<MailInfo> List() override;
    std::string Header(const MailInfo& info) override;
    std::string Message(const MailInfo& info) override;
    void MarkDeleted(const MailInfo& info) override;
    void Quit() override;
    void Abandon() noexcept override;

  private:
    void OpenReadOnly();
    std::string Run(std::string path, std::optional<std::string> command,
                    ReplyKind kind = ReplyKind::Command);

    MailboxTransfer transfer_;
    bool examined_ = false;
    std::vector<unsigned long> pendingDeletions_;
};

// The UIDs of "* SEARCH ..." lines, in the order the server gave them.
std::vector<MailInfo> ParseImapSearch(std::string_view response);
// "1:3,7" for 1 2 3 7: a compact UID set for one command line.
std::string ImapUidSet(std::vector<unsigned long> uids);

}  // namespace Varnok::Components
