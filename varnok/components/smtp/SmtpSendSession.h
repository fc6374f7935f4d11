#pragma once

#include <exception>
#include <memory>
#include <string>

#include "components/SendSession.h"
#include "components/ServerDescriptions.h"
#include "components/SessionContext.h"
#include "components/curl/CurlEasy.h"
#include "components/smtp/EnvelopeAddress.h"
#include "components/smtp/RecipientReplies.h"
#include "components/smtp/RefusedLoginGoodbye.h"
#include "components/smtp/SmtpLogin.h"
#include "components/smtp/SmtpWire.h"

namespace Varnok::Components {

// SMTP: libcurl connects, says EHLO, secures (smtps on the implicit-TLS port, required STARTTLS elsewhere
// when encrypted) and logs in, and stops there (connect-only); the envelope, the data and the goodbye are
// our own over that connection: the envelope pipelined where the server offers PIPELINING, the data as the
// writer stuffed it. One connection carries any number of mails, RSET between them, until Quit or Abandon.
class SmtpSendSession final : public SendSession {
  public:
    SmtpSendSession(SmtpServer server, SessionContext context);
    ~SmtpSendSession() override;
    SmtpSendSession(const SmtpSendSession&) = delete;
    SmtpSendSession& operator=(const SmtpSendSession&) = delete;

    // Greeting, EHLO, STARTTLS and login, proven by a NOOP; the connection stays for a following Send.
    void Connect() override;
    // Connects first when no connection is open; a connection that has gone since its last mail is opened
    // again.
    void Send(const Envelope& envelope, MessageBytes& message,
              const RefusedRecipientHandler& onRefused) override;
    // The data goes out as it is read; the size is announced only when it is known.
    [[nodiscard]] bool ReadsMessageOnce() const noexcept override { return true; }
    [[nodiscard]] bool TakesDotStuffedData() const noexcept override { return true; }
    void Quit() override;
    void Abandon() noexcept override;

    // host:port as it is dialled.
    [[nodiscard]] const std::string& Address() const noexcept { return address_; }

  private:
    struct Refusal;
    void Open();
    void Configure(CurlEasy& easy);
    [[noreturn]] void Fail(CURLcode code, const std::string& curlText);
    void Observe(TrafficKind kind, std::string_view bytes);
    [[nodiscard]] bool LoginMissing() const noexcept;
    // The server offers no mechanism for the credential: a login with a password or an access token.
    [[noreturn]] void NoLogin();
    void ResetOrReopen();
    // MAIL FROM and RCPT TO; how many recipients the server took.
    std::size_t SendEnvelope(const Envelope& envelope, const WireEnvelope& wire, const MessageBytes& message,
                             const RefusedRecipientHandler& onRefused);
    void SendData(MessageBytes& message);

    SmtpServer server_;
    SessionContext context_;
    std::string url_;
    std::string address_;
    RecipientReplies replies_;
    SmtpLogin login_;
    RefusedLoginGoodbye goodbye_;  // QUIT where the server refuses the login
    bool xoauth2Sent_ = false;     // an AUTH XOAUTH2 awaits its reply
    bool carriedMail_ = false;     // this connection has had a MAIL FROM: RSET before the next
    bool resetPending_ = false;    // RSET goes out with the next envelope (pipelined)
    bool inData_ = false;          // between the 354 and the reply to the end of the data
    std::unique_ptr<CurlEasy> easy_;
    std::unique_ptr<SmtpWire> wire_;
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): a heap block left uncleared
    std::unique_ptr<char[]> dataBuffer_;  // what one read of the message takes
    std::string stuffed_;                 // a read of a message that was not stuffed, stuffed
};

}  // namespace Varnok::Components
