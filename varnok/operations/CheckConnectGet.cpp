/*
 * Tests the settings of a receiving mail server by connecting and saying goodbye, without fetching
 * a mail. While the client works, its two handlers feed one ServerConversation, whose trace form
 * goes to the debug log whether the try ends well or not. On failure the caller gets false and one
 * text made of the reason, the parameters and the conversation.
 */
#include <memory>

#include <tolvtrace/TolvTrace.h>

#include "components/MailClient.h"
#include "components/SecureConnection.h"
#include "components/failures/MailException.h"
#include "operations/FailureText.h"
#include "operations/ServerConversation.h"
#include "operations/ServerDescriptionBuilder.h"
#include "records/GetMail.h"

namespace Varnok {

bool GetMail::CheckConnectGet(std::optional<MailServerParamsGet>& MailServerParamsIn, std::string& ErrMsg,
                              std::int32_t ServerTimeoutGet) {
    ErrMsg.clear();
    Tolv::TOLV_TRACE::WriteToDebugLog(MailServerParamsIn, true, false, false, 0, __LINE__, __FILE__,
                                      "CheckConnectGet");
    if (!MailServerParamsIn) {
        ErrMsg = "CheckConnectGet: MailServerParamsGet ist null";
        return false;
    }

    ServerConversation communication;
    // Declared after communication and so destroyed before it: the handlers below hold a reference
    // to communication. It stands outside the try because the failure text may still need the
    // client's own log.
    std::unique_ptr<Components::MailClient> client;
    std::string reason;
    try {
        Components::EnsureSecureConnectionSettings();
        MailServerParamsIn->Murkse_Protokoll_ExchangeWebService_dran();
        const Components::MailServer server = BuildMailServer(*MailServerParamsIn);

        client = std::make_unique<Components::MailClient>();
        client->OnSendCommand = [&communication](std::string_view bytes, bool dataStream, bool&) {
            if (!dataStream) communication.Capture(bytes, ServerConversation::Direction::Sent);
        };
        client->OnReceiveResponse = [&communication](std::string_view bytes, bool dataStream, bool&) {
            if (!dataStream) communication.Capture(bytes, ServerConversation::Direction::Received);
        };
        client->Timeout = ServerTimeoutGet;

        client->Connect(server);
        client->Quit();

        Tolv::TOLV_TRACE::WriteToDebugLog(communication.TraceText(), __LINE__, __FILE__, "CheckConnectGet");
        return true;
    } catch (...) {
        reason = FailureText::FullDescription(std::current_exception());
    }
    Tolv::TOLV_TRACE::WriteToDebugLog(communication.TraceText(), __LINE__, __FILE__, "CheckConnectGet");

    // The lambda is asked when nothing was captured, for instance when the failure came before the
    // first line. A client that was never created yields nullopt, and the text then ends after the
    // parameters.
    ErrMsg = communication.CompletedFailure(reason, MailServerParamsIn->ToString(), [&client] {
        return client ? std::optional(client->Conversation()) : std::nullopt;
    });
    return false;
}

}  // namespace Varnok
