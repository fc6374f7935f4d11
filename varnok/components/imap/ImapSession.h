#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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
// as seen. The headers announced by PrefetchHeaders are fetched with one UID FETCH per window of them; the
// messages among them wanted whole, with one UID FETCH per window of those, written ahead and read in their
// turn (one that its window did not bring is asked for alone, as an unannounced one is). A message already
// flagged \Deleted is not listed. Deletions are gathered and carried out at Quit: SELECT (its UIDVALIDITY
// must be the listing's, or nothing is deleted), UID STORE \Deleted, then UID EXPUNGE of exactly those UIDs
// where the server offers UIDPLUS, else CLOSE, and that only where no other message is flagged \Deleted
// (CLOSE would expunge those too). Once that is done the mail is gone from the server: a goodbye that fails
// after it fails nothing.
class ImapSession final : public MailboxSession {
  public:
    ImapSession(const MailServer& server, const SessionContext& context);

    void Connect() override;
    std::vector<MailInfo> List() override;
    void PrefetchHeaders(std::span<const MailInfo> upcoming, const WholeWanted& wholeWanted) override;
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
    // The access token (AuthType OAUTH2): OAUTHBEARER or XOAUTH2, with SASL-IR where offered; fails when
    // refused or when the server offers neither.
    void AuthenticateBearer(const std::string& server, const std::vector<std::string>& capabilities);
    // The status of the tagged reply to `tag` ("OK ...", "NO ..."), or "+" for a continuation request where
    // one may come; untagged responses pass.
    std::string ReadLoginReply(const std::string& tag, bool continuation);
    // Says goodbye after a refused login, then fails with `text`.
    [[noreturn]] void FailLogin(const std::string& text);
    void OpenReadOnly();
    bool OffersUidPlus();
    void SelectForDeletion();
    void Expunge(const std::string& uids, bool uidPlus);
    // Whether no message but those marked for deletion here is flagged \Deleted.
    bool OnlyOursFlagged();
    // Writes the command and reads up to its tagged reply, handing the untagged responses on the way to
    // `untagged`; a NO or BAD fails the session.
    void Command(const std::string& command, ReplyKind kind, const Untagged& untagged = {},
                 std::size_t responseLinesLimit = ResponseLinesLimit);
    // The tagged reply to `tag`, or an untagged response passed to `untagged`: false once the tagged one
    // came. A status other than OK fails the session, or is handed back in `refusal`.
    bool ReadResponse(const std::string& tag, const Untagged& untagged, std::string* refusal = nullptr);
    // The message as its UID FETCH brought it, read ahead or asked for now.
    std::string Fetched(const MailInfo& info);
    // One body section of one message, by UID.
    std::string FetchOne(const std::string& uid, const char* section, ReplyKind kind);

    // A UID FETCH written ahead whose tagged reply has not been read.
    struct Pending {
        std::string Tag;
        ReplyKind Kind;                 // Header: a window of headers, Message: one of whole messages
        std::vector<std::string> Uids;  // a window of whole messages: the UIDs it asks for
    };
    // Writes the next window of whole messages wanted, and once none is left the next window of headers.
    void SendAhead();
    // Writes the next window of messages once half of those on their way came.
    void TopUpMessages();
    [[nodiscard]] std::string HeaderWindowCommand();
    [[nodiscard]] std::string MessageWindowCommand();
    // The bounds of the next response of the oldest command on its way; their clock starts now.
    void AwaitFront();
    // Reads one response of the oldest command on its way. `message` is the UID whose message is asked for
    // now: it is handed over in delivered_, not read ahead. A finished window of headers sends what follows
    // where `ahead` is set.
    void ReadPending(bool ahead, const std::string* message = nullptr);
    void Keep(const ImapResponse& response, const std::string* message);
    void KeepHeader(const std::string& uid, std::string header);
    // Reads every command on its way to its end, sending nothing more.
    void FinishPending();

    MailboxTransfer transfer_;
    bool examined_ = false;
    std::optional<std::uint32_t> listedValidity_;  // UIDVALIDITY of the EXAMINE the UIDs come from
    unsigned long tags_ = 0;
    std::string challenge_;              // the text of the latest continuation request: a SASL challenge
    std::vector<std::string> upcoming_;  // UIDs whose headers are asked next, in order
    std::unordered_map<std::string, std::size_t> upcomingAt_;
    std::size_t asked_ = 0;  // upcoming_ before this were asked for
    WholeWanted wholeWanted_;
    std::deque<Pending> pending_;  // in the order they were written
    std::string windowTag_;        // the window of headers on its way; empty when none is
    // The UIDs of that window whose header has not come yet.
    std::unordered_set<std::string> headersAwaited_;
    // Messages wanted whole whose header came, not asked for yet, in order.
    std::deque<std::string> planned_;
    std::unordered_set<std::string> plannedSet_;
    // Messages asked for in a window on its way, not come yet.
    std::unordered_set<std::string> messagesAwaited_;
    std::optional<std::string> delivered_;  // the message asked for now, as it came
    // Read ahead of their turn; together at most the read-ahead bound.
    std::unordered_map<std::string, std::string> readAhead_;
    std::unordered_map<std::string, std::string> messagesAhead_;
    std::size_t readAheadBytes_ = 0;
    // RFC822.SIZE of the whole messages that came, until they are handed over.
    std::unordered_map<std::string, std::int64_t> announced_;
    std::vector<unsigned long> pendingDeletions_;
};

// The UIDs of "* SEARCH ..." lines, in the order the server gave them.
std::vector<MailInfo> ParseImapSearch(std::string_view response);
// "1:3,7" for 1 2 3 7: a compact UID set for one command line.
std::string ImapUidSet(std::vector<unsigned long> uids);

}  // namespace Varnok::Components
