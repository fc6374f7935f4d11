#pragma once

#include <cstddef>
#include <deque>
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
// by PrefetchHeaders are asked for in windows and the deletions go out together, each reply read and matched
// in order; without it one command waits for its reply before the next. Deletions are gathered and sent
// (DELE) only at Quit, and QUIT follows only once every one was taken: a failure on the way leaves the
// session without QUIT, and the server deletes nothing. Once QUIT is sent after deletions, a goodbye that
// fails (no reply, "-ERR") fails nothing: the server may have committed.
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
    // Says goodbye after a refused login, then fails with the server's words.
    [[noreturn]] void FailLogin(const std::string& refusal);
    // Writes one command and reads its reply: the status line, or for a multi-line reply its data.
    std::string Exchange(const std::string& command, bool multiLine, ReplyKind kind);
    std::string ReadReply(bool multiLine, ReplyKind kind, std::string* refusal = nullptr);
    void TopUpHeaderWindow();
    void ReadHeaderReply();
    void ReadAllHeaderReplies();

    MailboxTransfer transfer_;
    bool pipelining_ = false;
    std::vector<std::string> upcoming_;  // ids whose headers are asked next, in order
    std::size_t asked_ = 0;              // upcoming_ before this have their TOP written
    std::deque<std::string> awaited_;    // TOP written, reply not read yet, in order
    struct ReadAhead {
        std::string Header;
        std::string Refusal;  // the server's "-ERR" in place of the header
    };
    std::unordered_map<std::string, ReadAhead> readAhead_;
    std::size_t readAheadBytes_ = 0;
    std::vector<std::string> deletions_;  // in the order they were marked
    std::unordered_set<std::string> marked_;
};

// The listing of POP3 LIST: "number size" per line.
std::vector<MailInfo> ParsePop3Listing(std::string_view listing);

}  // namespace Varnok::Components
