#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/Mail.h"
#include "components/MailInfo.h"
#include "components/MailboxSession.h"
#include "components/ServerDescriptions.h"

namespace Varnok::Components {

// The retrieval component: one connection per client, kept across its calls, over POP3, IMAP or EWS.
// Deletions take effect only at Quit; a client dropped without Quit leaves the mailbox as it was.
class MailClient {
  public:
    using TrafficHandler = std::function<void(std::string_view bytes, bool dataStream, bool& cancel)>;

    MailClient();
    ~MailClient();
    MailClient(const MailClient&) = delete;
    MailClient& operator=(const MailClient&) = delete;

    std::int32_t Timeout = 6;  // seconds without progress
    TrafficHandler OnSendCommand;
    TrafficHandler OnReceiveResponse;

    void Connect(const MailServer& server);
    [[nodiscard]] std::vector<MailInfo> GetMailInfos();
    // The headers that will be asked for next, in this order, and by their header which of those messages
    // will be asked for whole (GetMail right after GetMailHeader): the connection may fetch both ahead.
    void PrefetchHeaders(std::span<const MailInfo> upcoming, WholeWanted wholeWanted = {});
    [[nodiscard]] std::string GetMailHeader(const MailInfo& info);
    // Fails with IncompleteMessageException, the connection kept, where the message came shorter than the
    // server announced it.
    [[nodiscard]] Mail GetMail(const MailInfo& info);
    void Delete(const MailInfo& info);
    void Quit();
    void Close();

    // The transcript of the connection, password masked.
    [[nodiscard]] std::string Conversation() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Varnok::Components
