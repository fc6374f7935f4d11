#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <varnok/records/CxxInterface.h>

namespace Varnok {

class VARNOK_CXX_API SendMail {
  public:
    // Settings of a sending server; the protocol follows from the port.
    struct VARNOK_CXX_API MailServerParamsSend {
        std::optional<std::string> Server;
        std::optional<std::string> User;
        std::optional<std::string> Password;
        std::int32_t Port = 0;
        bool UseSSL = false;
        bool UseAuthentication = false;
        // The login's kind, a Globals::AuthTypesGet code; the host's record without it means 0, any
        // mechanism.
        std::int32_t AuthType = 0;

        virtual ~MailServerParamsSend() = default;
        MailServerParamsSend() = default;
        MailServerParamsSend(const MailServerParamsSend&) = default;
        MailServerParamsSend& operator=(const MailServerParamsSend&) = default;
        MailServerParamsSend(MailServerParamsSend&&) = default;
        MailServerParamsSend& operator=(MailServerParamsSend&&) = default;

        // Virtual, so a derived record summarised through a base reference still shows its
        // protocol line.
        [[nodiscard]] virtual std::string ToString() const;
    };

    // The send record with its derived protocol (port 777 means EWS on the default port).
    struct VARNOK_CXX_API MailServerParamsSend_Neu : MailServerParamsSend {
        // A Globals::ProtocolSend code, set by the constructor from the port. Changing Port later
        // does not update it.
        std::int32_t Protocol = 0;

        explicit MailServerParamsSend_Neu(const MailServerParamsSend& source);
        [[nodiscard]] std::string ToString() const override;
    };

    // The content of one mail.
    struct VARNOK_CXX_API MailContentInfo {
        std::optional<std::string> From;
        std::optional<std::string> To;
        std::optional<std::string> CC;
        std::optional<std::string> BCC;
        std::optional<std::string> Subject;
        std::optional<std::string> Attachments;
        std::optional<std::string> AttachmentsPath;
        std::optional<std::string> TextBody;
        std::optional<std::string> HTMLBody;
        bool Emfangsbestaetigung = false;
        std::int32_t Wichtigkeit = 0;
        bool HtmlMail = false;

        // Gives an independent copy in which every text is present, empty where the source had
        // none; the flags and the number are taken over unchanged.
        [[nodiscard]] MailContentInfo Clone() const;
    };

    // Both records are const here, unlike the receive record in GetMail, so the port rule has to
    // act on a derived copy.
    static bool DoSendMail(const std::optional<MailServerParamsSend>& MailServerParams,
                           const std::optional<MailContentInfo>& MailContentInfo, std::string& ErrMsg,
                           std::int32_t ServerTimeoutSend = 6);

    static bool CheckConnectSend(const std::optional<MailServerParamsSend>& MailServerParams,
                                 std::string& ErrMsg, std::int32_t ServerTimeoutSend = 6);
};

// Renders a content record field by field for the trace.
VARNOK_CXX_API std::string TraceText(const SendMail::MailContentInfo& content);

}  // namespace Varnok
