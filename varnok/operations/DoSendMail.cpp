/*
 * Sends one mail described by a content record and reports the outcome as a bool and a German
 * text. The input is checked first, then the server description, the message and its attachments
 * are built, and the client is created last, so bad input ends the call before a connection
 * exists. Refused recipients are gathered during the send and turn the result to false afterwards.
 * Trace and goodbye run after the result is settled, and their failures are swallowed.
 */
#include <memory>

#include <tolvtrace/TolvTrace.h>

#include "components/SecureConnection.h"
#include "components/SmtpClient.h"
#include "components/failures/MailException.h"
#include "operations/AttachmentRule.h"
#include "operations/FailureText.h"
#include "operations/MailFromContent.h"
#include "operations/ServerDescriptionBuilder.h"
#include "records/SendMail.h"

namespace Varnok {
namespace {

using Components::SmtpClient;

// The refused recipients of one call, numbered as the server refused them.
struct RefusedRecipients {
    std::string receiptiontErrMsg;
    int iReceiptiontError = 1;
    bool bReceiptiontError = false;

    // Builds one numbered line for each refusal. Refusing a@x and then b@x gives "(1.) a@x\n(2.)
    // b@x\n", with the counter left at 3 for the next one.
    void Add(std::string_view rcpt) {
        receiptiontErrMsg += "(" + std::to_string(iReceiptiontError) + ".) " + std::string(rcpt) + "\n";
        ++iReceiptiontError;
        bReceiptiontError = true;
    }
};

void AddAttachments(const AttachmentSelection& selection, Components::SmtpMail& mail) {
    if (selection.Inline) mail.AddAttachment(selection.Inline->Name, selection.Inline->Bytes);
    for (const auto& file : selection.Files) mail.AddAttachment(file);
}

// Runs outside the failure handling: neither the trace nor the goodbye may reach the caller.
// The transcript holds the credential masked where the conversation carried it.
void FinalCleanUp(SmtpClient& client) noexcept {
    // Two separate try blocks, so a failing trace does not keep the goodbye from being sent. An
    // exception leaving this noexcept function would end the program.
    try {
        const std::string conversation = client.SmtpConversation();
        Tolv::TOLV_TRACE::WriteToDebugLog(conversation, false, false, false, 0, __LINE__, __FILE__,
                                          "DoSendMail");
    } catch (...) {
    }
    try {
        client.Quit();
    } catch (...) {
    }
}

}  // namespace

bool SendMail::DoSendMail(const std::optional<MailServerParamsSend>& MailServerParams,
                          const std::optional<SendMail::MailContentInfo>& MailContentInfo,
                          std::string& ErrMsg, std::int32_t ServerTimeoutSend) {
    ErrMsg.clear();
    bool result = false;
    // Lives outside the try so that the clean-up can reach it after a failure too. It is still
    // null at each early return below and when building the server, the mail or the attachments
    // throws.
    std::unique_ptr<SmtpClient> client;
    try {
        Components::EnsureSecureConnectionSettings();
        Tolv::TOLV_TRACE::WriteToDebugLog(MailServerParams, true, false, false, 0, __LINE__, __FILE__,
                                          "DoSendMail");
        Tolv::TOLV_TRACE::WriteToDebugLog(MailContentInfo, true, false, false, 0, __LINE__, __FILE__,
                                          "DoSendMail");

        if (!MailServerParams) {
            ErrMsg = "DoSendMail: MailServerParamsSend ist null";
            return false;
        }
        if (!MailServerParams->Server || MailServerParams->Server->empty()) {
            ErrMsg = "DoSendMail: MailServer ist nicht angegeben";
            return false;
        }
        if (!MailContentInfo) {
            ErrMsg = "DoSendMail: MailContentInfo ist null";
            return false;
        }

        const MailServerParamsSend_Neu derived(*MailServerParams);
        const Components::SmtpServer server = BuildSmtpServer(derived);

        Components::SmtpMail mail = MailFromContent(*MailContentInfo);
        // An empty list counts as no attachments, and AttachmentsPath is then not looked at.
        if (MailContentInfo->Attachments && !MailContentInfo->Attachments->empty()) {
            const auto selection =
                SelectAttachments(MailContentInfo->Attachments, MailContentInfo->AttachmentsPath);
            if (selection.Error) {
                ErrMsg = *selection.Error;
                return false;
            }
            AddAttachments(selection, mail);
        }

        RefusedRecipients refused;
        client = std::make_unique<SmtpClient>();
        client->Timeout = ServerTimeoutSend;
        // Setting sendnext keeps one refused address from ending the send: the address is noted
        // and the remaining recipients still get their turn.
        client->OnRcptToError = [&refused](std::string_view, std::string_view rcpt, bool& sendnext, bool&) {
            refused.Add(rcpt);
            sendnext = true;
        };
        client->SendMail(server, mail);

        // SendMail came back without an exception, yet one refusal is enough for false. The mail
        // may already have gone to the accepted recipients, so false with this list does not mean
        // that nobody received it.
        if (refused.bReceiptiontError) {
            ErrMsg = "Folgende email-Empfängeradressen sind ungültig:\r\n\r\n" + refused.receiptiontErrMsg;
            result = false;
        } else {
            ErrMsg.clear();
            result = true;
        }
    } catch (const Components::SmtpServerException& e) {
        ErrMsg = e.ErrorMessage();
        result = false;
    } catch (...) {
        // A terminated connection, a socket failure and every other kind: the full description.
        ErrMsg = FailureText::FullDescription(std::current_exception());
        result = false;
    }
    if (client) FinalCleanUp(*client);
    return result;
}

}  // namespace Varnok
