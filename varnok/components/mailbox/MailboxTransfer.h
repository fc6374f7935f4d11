#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/ServerDescriptions.h"
#include "components/SessionContext.h"
#include "components/curl/CurlEasy.h"
#include "components/mailbox/WireConnection.h"
#include "components/smtp/RefusedLoginGoodbye.h"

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

// One libcurl easy handle on one mailbox connection: libcurl connects, secures and logs in, the session
// speaks on the connection after that. A failure ends the connection; the session is then over.
class MailboxTransfer {
  public:
    MailboxTransfer(const MailServer& server, const SessionContext& context, const MailboxProtocol& protocol);
    ~MailboxTransfer();
    MailboxTransfer(const MailboxTransfer&) = delete;
    MailboxTransfer& operator=(const MailboxTransfer&) = delete;

    // Connects, secures and logs in through libcurl, and stops there: the session then speaks on the
    // connection itself through Wire().
    void OpenForWire();
    // The connection OpenForWire opened; gone with Abandon.
    WireConnection& Wire();
    [[nodiscard]] const std::string& Host() const noexcept { return host_; }
    // What the server said it offers before the login (the latest answer, after STARTTLS): the lines of the
    // POP3 CAPA reply, the words of the IMAP CAPABILITY reply.
    [[nodiscard]] const std::vector<std::string>& Capabilities() const noexcept { return capabilities_; }
    // The login is the session's (AuthType PLAIN or OAUTH2): libcurl connected and secured the connection
    // only.
    [[nodiscard]] bool PlainLoginLeft() const noexcept { return plainLogin_; }
    // The password is an access token, for OAUTHBEARER or XOAUTH2.
    [[nodiscard]] bool BearerLogin() const noexcept { return bearerLogin_; }
    // The IMAP server greeted with PREAUTH: the connection is logged in already.
    [[nodiscard]] bool Preauthenticated() const noexcept { return preauthenticated_; }
    // The record's credentials, for the session's own login.
    [[nodiscard]] const std::string& User() const noexcept { return user_; }
    [[nodiscard]] const std::string& Password() const noexcept { return password_; }
    // Ends the connection without the protocol's goodbye; nothing pending is committed.
    void Abandon() noexcept;

  private:
    void Configure(const MailServer& server, const SessionContext& context);
    [[noreturn]] void Fail(CURLcode code, const MailboxRequest& request);
    [[nodiscard]] std::string Url(const std::string& path) const;
    void NoteCommand(std::string_view command);
    // QUIT or LOGOUT after libcurl's login was refused, before libcurl drops the connection.
    void SayGoodbyeToRefusal();
    void NoteCapability(std::string_view line);

    MailboxProtocol protocol_;
    std::string host_;
    long port_ = 0;
    bool implicitTls_ = false;
    bool plainLogin_ = false;
    bool bearerLogin_ = false;
    bool preauthenticated_ = false;
    bool inSaslLogin_ = false;  // libcurl's AUTH / AUTHENTICATE awaits its final reply
    bool loginTried_ = false;   // libcurl sent AUTH / AUTHENTICATE
    std::string mechanism_;     // libcurl's SASL mechanism, for texts
    long timeoutSeconds_ = 6;
    RefusedLoginGoodbye goodbye_;
    std::string user_;
    std::string password_;
    std::unique_ptr<CurlEasy> easy_;
    std::string refusal_;  // the server's latest "-ERR" / "NO" / "BAD" in this request
    TrafficObserver wireObserver_;
    bool inCapabilities_ = false;
    std::vector<std::string> capabilities_;
    std::unique_ptr<WireConnection> wire_;
};

// The words of an IMAP "* CAPABILITY ..." line; nothing for any other line.
std::vector<std::string> ImapCapabilities(std::string_view line);
// Refuses text that could end a protocol line early.
void RequireSingleLine(std::string_view text, const char* what);
// Refuses a message id that is not a plain number.
void RequireNumericId(std::string_view id);

}  // namespace Varnok::Components
