#include <memory>

#include <tolvtrace/TolvTrace.h>

#include "components/SecureConnection.h"
#include "components/SmtpClient.h"
#include "components/SmtpMail.h"
#include "components/failures/MailException.h"
#include "operations/FailureText.h"
#include "operations/ServerConversation.h"
#include "operations/ServerDescriptionBuilder.h"
#include "records/SendMail.h"

namespace Varnok {
namespace {

// The EWS probe goes to a reserved domain, so it can reach no one.
constexpr const char* ProbeRecipient = "probe@varnok-check.invalid";

}  // namespace

bool SendMail::CheckConnectSend(const std::optional<MailServerParamsSend>& MailServerParams,
                                std::string& ErrMsg, std::int32_t ServerTimeoutSend) {
    ErrMsg.clear();
    Tolv::TOLV_TRACE::WriteToDebugLog(MailServerParams, true, false, false, 0, __LINE__, __FILE__,
                                      "CheckConnectSend");
    if (!MailServerParams) {
        ErrMsg = "CheckConnectSend: MailServerParamsSend ist null";
        return false;
    }

    ServerConversation communication;
    const MailServerParamsSend_Neu derived(*MailServerParams);
    std::unique_ptr<Components::SmtpClient> client;
    std::string reason;
    try {
        Components::EnsureSecureConnectionSettings();
        const Components::SmtpServer server = BuildSmtpServer(derived);

        client = std::make_unique<Components::SmtpClient>();
        client->OnSendCommand = [&communication](std::string_view bytes, bool dataStream, bool&) {
            if (!dataStream) communication.Capture(bytes, ServerConversation::Direction::Sent);
        };
        client->OnReceiveResponse = [&communication](std::string_view bytes, bool&) {
            communication.Capture(bytes, ServerConversation::Direction::Received);
        };
        client->Timeout = ServerTimeoutSend;

        client->Connect(server);
        if (derived.Protocol != Globals::ProtocolSend::SMTP) {
            // Over EWS the login and the mailbox are checked first, then the probe: only a refusal of its
            // recipient is the answer it was sent for, every other error of the server fails the check.
            Components::SmtpMail probe;
            probe.Recipients.Add(ProbeRecipient);
            client->RcptToErrorContinue = true;
            client->SendMail(server, probe);
        }
        client->Quit();

        Tolv::TOLV_TRACE::WriteToDebugLog(communication.TraceText(), __LINE__, __FILE__, "CheckConnectSend");
        return true;
    } catch (const Components::SmtpServerException& e) {
        reason = e.ErrorMessage();
    } catch (...) {
        reason = FailureText::FullDescription(std::current_exception());
    }
    Tolv::TOLV_TRACE::WriteToDebugLog(communication.TraceText(), __LINE__, __FILE__, "CheckConnectSend");

    ErrMsg = communication.CompletedFailure(reason, derived.ToString(), [&client] {
        return client ? std::optional(client->SmtpConversation()) : std::nullopt;
    });
    return false;
}

}  // namespace Varnok
