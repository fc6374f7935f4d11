/*
 * Forwards a single fetched mail over an SMTP connection of its own. ForwardEmail checks the
 * server name and turns every exception of the send into ErrMsg and false; SendUnchanged builds
 * the server description, sends and closes. Nothing is kept between calls, unlike
 * ForwardConnection, which holds its client for the next forward.
 */
#include <exception>
#include <optional>
#include <string>

#include "components/AddressCollection.h"
#include "components/Mail.h"
#include "components/SmtpClient.h"
#include "components/failures/MailException.h"
#include "operations/FailureText.h"
#include "operations/ServerDescriptionBuilder.h"
#include "records/GetMail.h"
#include "records/Globals.h"

namespace Varnok {
namespace {

constexpr const char* NoServerText = "DoSendMail: MailServer ist nicht angegeben";

// Sends the message as it was fetched; Close only after the server took it.
void SendUnchanged(const SendMail::MailServerParamsSend& record, const Components::Mail& mail,
                   const std::optional<std::string>& address, std::int32_t timeout) {
    const SendMail::MailServerParamsSend_Neu derived(record);
    const Components::SmtpServer server = BuildSmtpServer(derived);
    Components::SmtpClient client;
    client.Timeout = timeout;
    // A failed forward ends without a goodbye, also after a refused login.
    client.QuitAfterRefusedLogin = false;
    // Recipients come from the forwarding address and not from the mail's own headers. They are
    // built before the send, so an exception here comes before anything goes out.
    const Components::AddressCollection recipients(Globals::NullStringToEmptyString(address));
    client.SendRawMail(server, mail.Content(), std::nullopt, recipients);
    client.Close();
}

}  // namespace

bool GetMail::ForwardEmail(const SendMail::MailServerParamsSend& MailServerParamsOut,
                           const Components::Mail& MailToForward,
                           const std::optional<std::string>& MailForwardingAddress, std::string& ErrMsg,
                           std::int32_t ServerTimeoutSend) {
    ErrMsg = "";
    if (!MailServerParamsOut.Server || MailServerParamsOut.Server->empty()) {
        ErrMsg = NoServerText;
        return false;
    }
    try {
        SendUnchanged(MailServerParamsOut, MailToForward, MailForwardingAddress, ServerTimeoutSend);
        return true;
    } catch (...) {
        // The client was local to SendUnchanged and is already destroyed here, so the text rests
        // on the exception alone.
        ErrMsg = FailureText::FullDescription(std::current_exception());
        return false;
    }
}

}  // namespace Varnok
