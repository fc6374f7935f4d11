#include "operations/ForwardConnection.h"

#include <exception>

#include "components/AddressCollection.h"
#include "components/failures/MailException.h"
#include "operations/FailureText.h"
#include "operations/ServerDescriptionBuilder.h"
#include "records/Globals.h"

namespace Varnok {
namespace {

constexpr const char* NoServerText = "DoSendMail: MailServer ist nicht angegeben";

}  // namespace

bool ForwardConnection::Forward(const SendMail::MailServerParamsSend& record, const Components::Mail& mail,
                                const std::optional<std::string>& address, std::string& errMsg,
                                std::int32_t timeout) {
    errMsg = "";
    if (!record.Server || record.Server->empty()) {
        errMsg = NoServerText;
        return false;
    }
    try {
        const SendMail::MailServerParamsSend_Neu derived(record);
        const Components::SmtpServer server = BuildSmtpServer(derived);
        if (!client_) {
            client_ = std::make_unique<Components::SmtpClient>();
            client_->Timeout = timeout;
            // A failed forward ends without a goodbye, also after a refused login.
            client_->QuitAfterRefusedLogin = false;
        }
        const Components::AddressCollection recipients(Globals::NullStringToEmptyString(address));
        // The message as it was fetched; the connection stays for the next forward.
        client_->SendRawMail(server, mail.Content(), std::nullopt, recipients);
        return true;
    } catch (const Components::SmtpServerException&) {
        // A refusal leaves the connection as it was: the next forward goes on it, after RSET.
        errMsg = FailureText::FullDescription(std::current_exception());
        return false;
    } catch (...) {
        errMsg = FailureText::FullDescription(std::current_exception());
        // Whatever else broke, the next forward starts on a connection of its own.
        client_.reset();
        return false;
    }
}

}  // namespace Varnok
