#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "components/MailboxSession.h"
#include "components/mailbox/MailboxTransfer.h"

namespace Varnok::Components {

// A POP3 mailbox session. libcurl connects and secures, and logs in with CRAM-MD5 or NTLM; the plain login
// and the commands after it are our own. Where the server offers PIPELINING (RFC 2449) the headers announced
// by PrefetchHeaders are asked for in windows, the messages wanted whole among them (RETR) together once the
// headers before them came, with the next window of headers behind them, and the deletions go out together,
// each reply read and matched in order; without it one command waits for its reply before the next. The lines
// of a reply's data end at CR LF alone, and every reply must begin with its status: a reply out of step fails
// the session. A message shorter than LIST said fails alone (IncompleteMessageException), the session in
// step. Deletions are gathered and sent (DELE) only at Quit, and QUIT follows only once every one was taken:
// a failure on the way leaves the session without QUIT, and the server deletes nothing. Once QUIT is sent
// after deletions, a goodbye that fails (no reply, "-ERR") fails nothing: the server may have committed.
class Pop3Session final : public MailboxSession {
  public:
    Pop3Session(const MailServer& server, const SessionContext& context);

    void Connect() override;
    std::vector<MailInfo> List() override;
    void PrefetchHeaders(std::span<const MailInfo> upcoming, const WholeWanted& wholeWanted) override;
    std::string Header(const MailInfo& info) override;
    std::string Message(const MailInfo& info) override;
    void MarkDeleted(const MailInfo& info) override;
    void Quit() override;
    void Abandon() noexcept override;

    // Whether the server said it takes commands in a batch.
    [[nodiscard]] bool Pipelining() const noexcept { return pipelining_; }

  private:
    // The plain login (Pop3Login.cpp): SASL PLAIN where the server offers it, USER and PASS otherwise.
    void LogIn();
    // The access token (AuthType OAUTH2): OAUTHBEARER or XOAUTH2; fails when refused or not offered.
    void BearerLogIn();
    // Says goodbye after a refused login, then fails with the server's words, or with our own text.
    [[noreturn]] void FailLogin(const std::string& refusal, bool ownText = false);
    // The message as RETR brought it, read ahead or asked for now.
    std::string Fetched(const MailInfo& info);
    // Writes one command and reads its reply: the status line, or for a multi-line reply its data.
    std::string Exchange(const std::string& command, bool multiLine, ReplyKind kind);
    std::string ReadReply(bool multiLine, ReplyKind kind, std::string* refusal = nullptr);
    struct ReadAhead {
        std::string Text;
        std::string Refusal;  // the server's "-ERR" in place of the text
    };
    [[nodiscard]] std::string Taken(ReadAhead reply);
    void TopUpHeaderWindow();
    [[nodiscard]] std::string HeaderWindowCommands();
    // Asks for every message wanted whose header came, then for the next window of headers, in one write.
    void WriteAhead();
    // Reads the reply next in turn. `message` is the message asked for now: it is handed over in delivered_,
    // not read ahead.
    void ReadNextReply(const std::string* message = nullptr);
    void ReadAllHeaderReplies();
    void ReadAllReplies();

    MailboxTransfer transfer_;
    bool pipelining_ = false;
    std::vector<std::string> upcoming_;  // ids whose headers are asked next, in order
    std::size_t asked_ = 0;              // upcoming_ before this have their TOP written
    WholeWanted wholeWanted_;
    struct Awaited {
        std::string Id;
        bool Whole;  // RETR, else TOP
    };
    std::deque<Awaited> awaited_;  // written, reply not read yet, in order
    std::size_t headersAwaited_ = 0;
    // Messages wanted whole whose header came, RETR not written yet, in order.
    std::vector<std::string> wanted_;
    std::unordered_set<std::string> wantedSet_;
    std::unordered_set<std::string> messagesAwaited_;
    std::optional<ReadAhead> delivered_;
    // Read ahead of their turn; together at most the read-ahead bound.
    std::unordered_map<std::string, ReadAhead> readAhead_;
    std::unordered_map<std::string, ReadAhead> messagesAhead_;
    std::size_t readAheadBytes_ = 0;
    std::vector<std::string> deletions_;  // in the order they were marked
    std::unordered_set<std::string> marked_;
};

// The listing of POP3 LIST: "number size" per line.
std::vector<MailInfo> ParsePop3Listing(std::string_view listing);

}  // namespace Varnok::Components
