/*
 * Sends mails over one kept session, which is reused while the server description stays the same
 * and replaced when it changes. The sending methods get the session from SessionFor, build an
 * envelope and a readable message, and hand both to the session's Send. Traffic flows back through
 * Observe into the transcript and the client's handlers, refused recipients through
 * RefusedHandler. Quit ends the session with a goodbye; Close, the destructor and a change of
 * server abandon it.
 */
#include "components/SmtpClient.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "components/SessionContext.h"
#include "components/curl/CurlEasy.h"
#include "components/ews/EwsSessions.h"
#include "components/failures/MailException.h"
#include "components/mime/MessageFile.h"
#include "components/mime/MimeWriter.h"
#include "components/smtp/EnvelopeAddress.h"
#include "components/smtp/SmtpSendSession.h"
#include "components/smtp/SmtpTranscript.h"

namespace Varnok::Components {
namespace {

// Compares every field of the description, login included: a field added to SmtpServer must be
// added here too, or a session opened with the old value would be reused.
bool SameServer(const SmtpServer& a, const SmtpServer& b) {
    return a.Server == b.Server && a.Protocol == b.Protocol && a.Port == b.Port &&
           a.ConnectType == b.ConnectType && a.User == b.User && a.Password == b.Password &&
           a.AuthType == b.AuthType;
}

std::string Lowered(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 0x7F can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Everyone who gets the mail, each address once.
Envelope EnvelopeOf(const SmtpMail& mail) {
    Envelope envelope;
    envelope.Sender = mail.From;
    std::unordered_set<std::string> seen;
    auto add = [&](const AddressCollection& list, bool blind) {
        for (const auto& address : list.Addresses()) {
            // The first occurrence wins, with its spelling: "Ann@x" in To and "ann@x" in Bcc give
            // one recipient, not blind. The order of the add calls below therefore decides who
            // counts as blind.
            if (!seen.insert(Lowered(address.Address)).second) continue;
            envelope.Recipients.push_back(address);
            if (blind) envelope.BlindRecipients.push_back(address);
        }
    };
    add(mail.To, false);
    add(mail.Cc, false);
    add(mail.Bcc, true);
    add(mail.Recipients, false);
    return envelope;
}

}  // namespace

struct SmtpClient::Impl {
    explicit Impl(SmtpClient& owner) : owner(owner) {}

    // The handlers and settings are read through this reference, so it must stay valid as long as
    // Impl; the client can be neither copied nor assigned.
    SmtpClient& owner;
    std::optional<SmtpServer> current;
    SmtpTranscript transcript;
    // Declared last and so destroyed first, while the transcript its observer writes to still
    // exists.
    std::unique_ptr<SendSession> session;

    void Observe(TrafficKind kind, std::string_view bytes) {
        // Recorded before any handler runs, so the transcript has the traffic even when a handler
        // throws.
        transcript.Add(kind, bytes);
        bool cancel = false;
        switch (kind) {
            case TrafficKind::Command:
                if (owner.OnSendCommand) owner.OnSendCommand(bytes, false, cancel);
                break;
            case TrafficKind::DataOut:
                if (owner.OnSendCommand) owner.OnSendCommand(bytes, true, cancel);
                break;
            case TrafficKind::Response:
                if (owner.OnReceiveResponse) owner.OnReceiveResponse(bytes, cancel);
                break;
            case TrafficKind::DataIn:
            case TrafficKind::Info: break;
        }
    }

    SendSession& SessionFor(const SmtpServer& server) {
        EnsureSecureConnectionSettings();
        // The session is null after Quit or Close although current still names the server, so both
        // are checked.
        if (session && current && SameServer(*current, server)) return *session;
        End();
        current = server;
        SessionContext context;
        // Timeout and QuitAfterRefusedLogin are copied here, so a change to them reaches only the
        // next session. The handlers are looked up at each event and may be exchanged at any time.
        context.TimeoutSeconds = owner.Timeout;
        context.Observer = [this](TrafficKind kind, std::string_view bytes) { Observe(kind, bytes); };
        context.GoodbyeAfterRefusedLogin = owner.QuitAfterRefusedLogin;
        if (server.Protocol == SmtpServer::ProtocolExchangeEWS) {
            session = MakeEwsSendSession(server, context);
        } else if (server.Protocol == SmtpServer::ProtocolSmtp) {
            session = std::make_unique<SmtpSendSession>(server, context);
        } else {
            throw MailException("Unbekanntes Sendeprotokoll: " + std::to_string(server.Protocol));
        }
        return *session;
    }

    RefusedRecipientHandler RefusedHandler() {
        return [this](std::string_view reply, std::string_view recipient) {
            // RcptToErrorContinue is the answer without a handler and the preset for one. The
            // handler may change it, but cancel outweighs it: sendnext true with cancel true still
            // stops.
            bool sendnext = owner.RcptToErrorContinue;
            if (!owner.OnRcptToError) return sendnext;
            bool cancel = false;
            owner.OnRcptToError(reply, recipient, sendnext, cancel);
            return sendnext && !cancel;
        };
    }

    void End() noexcept {
        if (session) session->Abandon();
        session.reset();
    }
};

SmtpClient::SmtpClient() : impl_(std::make_unique<Impl>(*this)) {}

SmtpClient::~SmtpClient() {
    impl_->End();
}

void SmtpClient::SendMail(const SmtpServer& server, const SmtpMail& mail) {
    SendSession& session = impl_->SessionFor(server);
    const Envelope envelope = EnvelopeOf(mail);
    if (envelope.Recipients.empty()) throw MailException("Die E-Mail hat keinen Empfänger");
    // The session comes first because it decides how the message is written: for a single reading,
    // or for repeated ones.
    const auto message =
        WriteMessage(mail, session.ReadsMessageOnce() ? MessageReading::Once : MessageReading::Repeatedly);
    session.Send(envelope, *message, impl_->RefusedHandler());
}

void SmtpClient::SendRawMail(const SmtpServer& server, std::string_view rawMessage,
                             const std::optional<MailAddress>& sender, const AddressCollection& recipients) {
    SendSession& session = impl_->SessionFor(server);
    Envelope envelope;
    envelope.Sender = sender ? sender : ForwardSender(server);
    // Taken as listed, without the merging of EnvelopeOf; BlindRecipients stays empty.
    envelope.Recipients = recipients.Addresses();
    MemoryMessage message(rawMessage);
    session.Send(envelope, message, impl_->RefusedHandler());
}

void SmtpClient::Connect(const SmtpServer& server) {
    impl_->SessionFor(server).Connect();
}

void SmtpClient::Quit() {
    if (!impl_->session) return;
    // Moved out first, so the client holds no session even when the goodbye throws, and the next
    // send builds a new one. A second Quit does nothing.
    auto session = std::move(impl_->session);
    session->Quit();
}

void SmtpClient::Close() {
    impl_->End();
}

std::string SmtpClient::SmtpConversation() const {
    return impl_->transcript.Text();
}

// Null until a server is first used. The description outlasts Quit and Close; the pointer leads
// into the client's own state, so its content changes with the next server and it must not outlive
// the client.
const SmtpServer* SmtpClient::CurrentSmtpServer() const noexcept {
    return impl_->current ? &*impl_->current : nullptr;
}

}  // namespace Varnok::Components
