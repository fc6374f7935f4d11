/*
 * Declares the receiving side: the server record and the static operations that check a
 * connection, go through the mails, recognise an info mail and forward one. The operations hold no
 * state in the class; settings come in through the records, and results and error texts go out
 * through reference parameters. Going through the mails also accepts a send record, since
 * forwarding needs a sending server.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <varnok/records/SendMail.h>

namespace Varnok {

namespace Components {
// Used here only by reference, so the declaration is enough and the component's header need not be
// included.
class Mail;
}

class VARNOK_CXX_API GetMail {
  public:
    // Settings of a receiving server (POP3, IMAP4 or EWS).
    struct VARNOK_CXX_API MailServerParamsGet {
        std::optional<std::string> Server;
        std::optional<std::string> User;
        std::optional<std::string> Password;
        // Zero or less means no explicit port: BuildMailServer then sets none.
        std::int32_t Port = 0;
        // A Globals::ProtocolGet code. The send codes number EWS differently and must not be
        // stored here.
        std::int32_t Protocol = 0;
        bool UseSSL = false;
        std::int32_t AuthType = 0;

        // Declaring the destructor would suppress the implicit moves, so copy and move are
        // defaulted explicitly below.
        virtual ~MailServerParamsGet() = default;
        MailServerParamsGet() = default;
        MailServerParamsGet(const MailServerParamsGet&) = default;
        MailServerParamsGet& operator=(const MailServerParamsGet&) = default;
        MailServerParamsGet(MailServerParamsGet&&) = default;
        MailServerParamsGet& operator=(MailServerParamsGet&&) = default;

        // The parameter summary, password masked.
        [[nodiscard]] virtual std::string ToString() const;
        // Port 777 selects EWS on the component's default port.
        void Murkse_Protokoll_ExchangeWebService_dran();
    };

    // The record is changed in place by the port-777 rule.
    static bool CheckConnectGet(std::optional<MailServerParamsGet>& MailServerParamsIn, std::string& ErrMsg,
                                std::int32_t ServerTimeoutGet = 6);

    static std::int32_t GetAllInfoMailSubjects(
        std::optional<MailServerParamsGet>& MailServerParamsIn,
        const std::optional<SendMail::MailServerParamsSend>& MailServerParamsOut,
        std::int32_t MaxMailsToHandle, bool DoMailForwarding,
        const std::optional<std::string>& MailForwardingAddress, std::vector<std::string>& MailSubjects,
        std::string& ErrMsg, bool ReadSubject = true, bool DeleteMail = true,
        std::int32_t ServerTimeoutGet = 6);

    static bool IsInfoMail(const std::optional<std::string>& MailHeader);

    static bool ForwardEmail(const SendMail::MailServerParamsSend& MailServerParamsOut,
                             const Components::Mail& MailToForward,
                             const std::optional<std::string>& MailForwardingAddress, std::string& ErrMsg,
                             std::int32_t ServerTimeoutSend = 6);
};

}  // namespace Varnok
