#pragma once

#include <exception>
#include <memory>
#include <string>

#include "components/SendSession.h"
#include "components/ServerDescriptions.h"
#include "components/SessionContext.h"
#include "components/curl/CurlEasy.h"
#include "components/smtp/RecipientReplies.h"
#include "components/smtp/RefusedLoginGoodbye.h"
#include "components/smtp/SenderRefusal.h"
#include "components/smtp/SmtpLogin.h"

namespace Varnok::Components {

// SMTP over libcurl: smtps on the implicit-TLS port, required STARTTLS elsewhere when encrypted.
// The connection lives in the easy handle from the first transfer to Quit or Abandon.
class SmtpSendSession final : public SendSession {
  public:
    SmtpSendSession(SmtpServer server, SessionContext context);
    ~SmtpSendSession() override;
    SmtpSendSession(const SmtpSendSession&) = delete;
    SmtpSendSession& operator=(const SmtpSendSession&) = delete;

    // Greeting, EHLO, STARTTLS and login, proven by a NOOP; the connection stays for a following Send.
    void Connect() override;
    // Connects first when no connection is open.
    void Send(const Envelope& envelope, MessageBytes& message,
              const RefusedRecipientHandler& onRefused) override;
    // The data goes out as it is read; the size is announced only when it is known.
    [[nodiscard]] bool ReadsMessageOnce() const noexcept override { return true; }
    void Quit() override;
    void Abandon() noexcept override;

    // host:port as it is dialled.
    [[nodiscard]] const std::string& Address() const noexcept { return address_; }

  private:
    struct Upload;
    CurlEasy& Handle();
    void Configure(CurlEasy& easy);
    void Perform(CurlEasy& easy);
    [[noreturn]] void Fail(CURLcode code, const std::string& curlText);
    void Idle(CurlEasy& easy);
    void Observe(TrafficKind kind, std::string_view bytes);
    [[nodiscard]] bool LoginMissing() const noexcept;
    static size_t ReadMessage(char* buffer, size_t size, size_t count, void* upload);
    static int SeekMessage(void* upload, curl_off_t offset, int origin);
    static int OnProgress(void* upload, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    SmtpServer server_;
    SessionContext context_;
    std::string url_;
    std::string address_;
    RecipientReplies replies_;
    SmtpLogin login_;
    SenderReply senderReply_;
    RefusedLoginGoodbye goodbye_;
    bool sentWithoutLogin_ = false;  // a transfer came to MAIL FROM without the login asked for
    std::unique_ptr<Upload> idle_;   // what the callbacks see between transfers
    Upload* active_ = nullptr;       // the transfer under way
    std::unique_ptr<CurlEasy> easy_;
};

}  // namespace Varnok::Components
