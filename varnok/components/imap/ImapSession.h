#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "components/MailboxSession.h"
#include "components/imap/ImapResponse.h"
#include "components/mailbox/MailboxTransfer.h"

namespace Varnok::Components {

// An IMAP session on INBOX. libcurl connects and secures, and logs in with CRAM-MD5 or NTLM; the plain login
// and the commands after it are our own. The mailbox is opened read-only (EXAMINE), so reading marks nothing
// as seen; the headers announced by PrefetchHeaders are fetched with one UID FETCH per window of them;
// deletions are gathered and carried out at Quit: SELECT (its UIDVALIDITY must be the listing's, or nothing
// is deleted), UID STORE \Deleted, then UID EXPUNGE of exactly those UIDs where the server offers UIDPLUS,
// else CLOSE, which also expunges what another client had flagged \Deleted. Once that is done the mail is
// gone from the server: a goodbye that fails after it fails nothing.
class ImapSession final : public MailboxSession {
  public:
    ImapSession(const MailServer& server, const SessionContext& context);

    void Connect() override;
    std::vector<MailInfo> List() override;
    void PrefetchHeaders(std::span<const MailInfo> upcoming) override;
    std::string Header(const MailInfo& info) override;
    std::string Message(const MailInfo& info) override;
    void MarkDeleted(const MailInfo& info) override;
    void Quit() override;
    void Abandon() noexcept override;

  private:
    using Untagged = std::function<void(const ImapResponse& response)>;
    // The plain login (ImapLogin.cpp): AUTHENTICATE PLAIN where the server offers it, LOGIN otherwise, never
    // where the server says LOGINDISABLED.
    void LogIn();
    // One way in; each hands back the status of its tagged reply.
    std::string AuthenticatePlain(const std::string& tag, const std::vector<std::string>& capabilities);
    std::string LoginCommand(const std::string& tag, const std::vector<std::string>& capabilities);
    // The status of the tagged reply to `tag` ("OK ...", "NO ..."), or "+" for a continuation request where
    // one may come; untagged responses pass.
    std::string ReadLoginReply(const std::string& tag, bool continuation);
    // Says goodbye after a refused login, then fails with `text`.
    [[noreturn]] void FailLogin(const std::string& text);
    void OpenReadOnly();
    bool OffersUidPlus();
    void SelectForDeletion();
    void Expunge(const std::string& uids, bool uidPlus);
    // Writes the command and reads up to its tagged reply, handing the untagged responses on the way to
    // `untagged`; a NO or BAD fails the session.
    void Command(const std::string& command, ReplyKind kind, const Untagged& untagged = {},
                 std::size_t responseLinesLimit = ResponseLinesLimit);
    // The tagged reply to `tag`, or an untagged response passed to `untagged`: false once the tagged one
    // came.
    bool ReadResponse(const std::string& tag, const Untagged& untagged);
    // One body section of one message, by UID.
    std::string FetchOne(const std::string& uid, const char* section, ReplyKind kind);
    void SendHeaderWindow();
    void KeepHeader(const ImapResponse& response);
    void ReadWindowResponse();
    void FinishHeaderWindow();

    MailboxTransfer transfer_;
    bool examined_ = false;
    std::optional<std::uint32_t> listedValidity_;  // UIDVALIDITY of the EXAMINE the UIDs come from
    unsigned long tags_ = 0;
    std::vector<std::string> upcoming_;  // UIDs whose headers are asked next, in order
    std::unordered_map<std::string, std::size_t> upcomingAt_;
    std::size_t asked_ = 0;  // upcoming_ before this were asked for
    std::string windowTag_;  // the header FETCH on its way; empty when none is
    // The UIDs of that window whose header has not come yet.
    std::unordered_set<std::string> windowAwaited_;
    std::unordered_map<std::string, std::string> readAhead_;
    std::size_t readAheadBytes_ = 0;
    std::vector<unsigned long> pendingDeletions_;
};

// The UIDs of "* SEARCH ..." lines, in the order the server gave them.
std::vector<MailInfo> ParseImapSearch(std::string_view response);
// "1:3,7" for 1 2 3 7: a compact UID set for one command line.
std::string ImapUidSet(std::vector<unsigned long> uids);

}  // namespace Varnok::Components
