#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "components/ServerDescriptions.h"
#include "components/SessionContext.h"
#include "components/curl/CurlEasy.h"

namespace Varnok::Components {

// How one mailbox protocol is reached: its URL schemes and ports.
struct MailboxProtocol {
    const char* Name;         // for texts: "POP3", "IMAP"
    const char* PlainScheme;  // "pop3"
    const char* TlsScheme;    // "pop3s"
    long ImplicitTlsPort;     // 995
};

// What a reply carries, which sets its bounds in size and time.
enum class ReplyKind { Command, Listing, Header, Message };

// What one request asks of the server.
struct MailboxRequest {
    std::string Path;                    // after the host, e.g. "1" or "INBOX/;UID=4"
    std::optional<std::string> Command;  // a custom command instead of the URL's own
    bool SingleLineReply = false;        // the command answers in one line (no data follows)
    ReplyKind Kind = ReplyKind::Command;
};

// The bounds of a reply of this kind.
TransferBounds BoundsFor(ReplyKind kind);

// One libcurl easy handle on one mailbox connection: logs in on the first request and keeps the connection
// for every later one. A failed request ends the connection; the session is then over.
class MailboxTransfer {
  public:
    MailboxTransfer(const MailServer& server, const SessionContext& context, const MailboxProtocol& protocol);
    ~MailboxTransfer();
    MailboxTransfer(const MailboxTransfer&) = delete;
    MailboxTransfer& operator=(const MailboxTransfer&) = delete;

    // Runs the request on the connection and returns the data the server sent.
    std::string Run(const MailboxRequest& request);
    // Ends the connection without the protocol's goodbye; nothing pending is committed.
    void Abandon() noexcept;

  private:
    void Configure(const MailServer& server, const SessionContext& context);
    [[noreturn]] void Fail(CURLcode code, const MailboxRequest& request);
    [[nodiscard]] std::string Url(const std::string& path) const;

    MailboxProtocol protocol_;
    std::string host_;
    long port_ = 0;
    bool implicitTls_ = false;
    std::unique_ptr<CurlEasy> easy_;
    bool connected_ = false;
    std::string received_;
    std::string refusal_;  // the server's latest "-ERR" / "NO" / "BAD" in this request
};

// Refuses text that could end a protocol line early.
void RequireSingleLine(std::string_view text, const char* what);
// Refuses a message id that is not a plain number.
void RequireNumericId(std::string_view id);

}  // namespace Varnok::Components
