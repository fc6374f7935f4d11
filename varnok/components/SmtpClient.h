#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "components/AddressCollection.h"
#include "components/ServerDescriptions.h"
#include "components/SmtpMail.h"

namespace Varnok::Components {

// The sending component: one connection per client, over SMTP or EWS as the server description says.
class SmtpClient {
  public:
    using SendCommandHandler = std::function<void(std::string_view bytes, bool dataStream, bool& cancel)>;
    using ReceiveResponseHandler = std::function<void(std::string_view bytes, bool& cancel)>;
    using RcptToErrorHandler =
        std::function<void(std::string_view error, std::string_view rcpt, bool& sendnext, bool& cancel)>;

    SmtpClient();
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    std::int32_t Timeout = 6;  // seconds without progress
    bool RcptToErrorContinue = false;
    // Says QUIT where the server refuses the login, before the connection ends.
    bool QuitAfterRefusedLogin = true;
    SendCommandHandler OnSendCommand;
    ReceiveResponseHandler OnReceiveResponse;
    RcptToErrorHandler OnRcptToError;

    // Connects, logs in and sends; refused recipients go to OnRcptToError.
    void SendMail(const SmtpServer& server, const SmtpMail& mail);
    // The bytes go out unchanged. Without a sender the envelope carries the login name where it is an address
    // (servers that tie senders to logins take no other), else the null sender; never the message's own From.
    void SendRawMail(const SmtpServer& server, std::string_view rawMessage,
                     const std::optional<MailAddress>& sender, const AddressCollection& recipients);
    // Connects, greets, secures and logs in, then stops.
    void Connect(const SmtpServer& server);
    void Quit();
    void Close();

    // The transcript of the connection, password masked.
    [[nodiscard]] std::string SmtpConversation() const;
    [[nodiscard]] const SmtpServer* CurrentSmtpServer() const noexcept;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Varnok::Components
