#include "components/ews/EwsSendSession.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "components/ews/EwsEndpoint.h"
#include "components/ews/EwsFailures.h"
#include "components/ews/EwsHeaderRecipients.h"
#include "components/failures/MailException.h"

namespace Varnok::Components::Ews {

namespace {

constexpr const char* CreateItem = "CreateItem";

std::optional<Credentials> LoginOf(const SmtpServer& server) {
    if (!server.User) return std::nullopt;
    if (server.AuthType == SmtpServer::AuthOAuth2)
        return Credentials{*server.User, server.Password.value_or(""), CURLAUTH_BEARER};
    // What the server offers; not Negotiate, which would log in with the process's own ticket.
    return Credentials{*server.User, server.Password.value_or(""),
                       CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM};
}

std::set<std::string> LowerSet(const std::vector<MailAddress>& addresses) {
    std::set<std::string> lower;
    for (const auto& address : addresses) lower.insert(LowerAddress(address.Address));
    return lower;
}

std::vector<MailAddress> Distinct(const std::vector<MailAddress>& addresses) {
    std::vector<MailAddress> distinct;
    std::set<std::string> seen;
    for (const auto& address : addresses) {
        if (seen.insert(LowerAddress(address.Address)).second) distinct.push_back(address);
    }
    return distinct;
}

// The answers that refuse recipients, not the sender, the login, the mailbox or the message: the refused ones
// are told, and the others still get it. A mailbox that does not exist (ErrorNonExistentMailbox) is the
// account's own, so it fails the send.
bool RefusesRecipients(std::string_view code) {
    return code == "ErrorInvalidRecipients" || code == "ErrorInvalidSmtpAddress" ||
           code == "ErrorMailRecipientNotFound" || code == "ErrorRecipientNotFound";
}

// The recipients the server names as refused; all of them when it names none we know.
std::vector<MailAddress> RefusedAmong(const std::vector<MailAddress>& pending,
                                      const std::vector<std::string>& named) {
    std::set<std::string> lowerNamed;
    for (const auto& name : named) lowerNamed.insert(LowerAddress(name));
    std::vector<MailAddress> refused;
    for (const auto& address : pending) {
        if (lowerNamed.contains(LowerAddress(address.Address))) refused.push_back(address);
    }
    return refused.empty() ? pending : refused;
}

}  // namespace

std::optional<ExplicitRecipients> RecipientsToName(const std::vector<MailAddress>& recipients,
                                                   const std::vector<MailAddress>& blind,
                                                   const std::set<std::string>& inHeaders) {
    const std::set<std::string> blindSet = LowerSet(blind);
    ExplicitRecipients named;
    std::vector<MailAddress> visible;
    std::set<std::string> delivered;
    for (const auto& address : recipients) {
        const std::string lower = LowerAddress(address.Address);
        (blindSet.contains(lower) ? named.Bcc : visible).push_back(address);
        if (!blindSet.contains(lower) || inHeaders.contains(lower)) delivered.insert(lower);
    }
    if (delivered == inHeaders) {
        // The headers name exactly who gets it; only the blind ones the headers do not show are added.
        std::erase_if(named.Bcc,
                      [&](const MailAddress& a) { return inHeaders.contains(LowerAddress(a.Address)); });
        return named;
    }
    if (visible.empty()) {
        // Someone in the headers must not get it, and only blind recipients are left: one of them
        // may stand in To, several may not, since each would see the others.
        if (named.Bcc.size() != 1) return std::nullopt;
        return ExplicitRecipients{named.Bcc, {}};
    }
    named.To = std::move(visible);
    return named;
}

EwsSendSession::EwsSendSession(const SmtpServer& server, const SessionContext& context)
    : transport_(EwsEndpoint(server.Server, server.Port), LoginOf(server), context) {}

void EwsSendSession::Connect() {
    const SoapRequest request = GetInboxFolder();
    RequestBody body(request.Text());
    RequireSuccess(Side::Send, request.Name(), transport_.Post(request.Name(), body));
}

void EwsSendSession::Send(const Envelope& envelope, MessageBytes& message,
                          const RefusedRecipientHandler& onRefused) {
    std::vector<MailAddress> pending = Distinct(envelope.Recipients);
    if (pending.empty()) throw MailException("Die Nachricht hat keinen Empfänger");
    const std::set<std::string> inHeaders = HeaderRecipients(message);
    std::string lastRefusal;
    while (!pending.empty()) {
        const auto named = RecipientsToName(pending, envelope.BlindRecipients, inHeaders);
        if (!named) {
            if (!lastRefusal.empty()) RaiseServerError(Side::Send, CreateItem, lastRefusal);
            throw MailException(
                "Die Nachricht kann über Exchange nicht an genau die Empfänger des Umschlags gehen");
        }
        const SplitRequest request = CreateItemSendOnly(*named);
        RequestBody body(request.Head, message, request.Tail);
        // The message itself is data, as over SMTP: its text stays out of conversations and traces.
        const SoapResponse response = transport_.Post(CreateItem, body, {.BulkRequest = true});
        if (response.IsFault() || response.Messages().empty())
            RequireSuccess(Side::Send, CreateItem, response);
        const ResponseMessage& answer = response.Messages().front();
        if (answer.ResponseClass != "Error") return;
        const std::string reply = ServerReply(answer);
        if (!RefusesRecipients(answer.ResponseCode)) RaiseServerError(Side::Send, CreateItem, reply);

        // Nothing went out; the refused ones are told, and the others get it in a second request.
        for (const auto& refused : RefusedAmong(pending, answer.MessageValues)) {
            if (!onRefused || !onRefused(reply, refused.Address))
                RaiseServerError(Side::Send, CreateItem, reply);
            std::erase_if(pending, [&](const MailAddress& a) {
                return LowerAddress(a.Address) == LowerAddress(refused.Address);
            });
        }
        lastRefusal = reply;
    }
    // Every recipient refused and each one told: nothing to deliver, as over SMTP.
}

void EwsSendSession::Quit() {
    transport_.Close();
}

void EwsSendSession::Abandon() noexcept {
    transport_.Abandon();
}

}  // namespace Varnok::Components::Ews
