#include "components/MailClient.h"

#include <utility>

#include "components/MailboxSession.h"
#include "components/SessionContext.h"
#include "components/ews/EwsSessions.h"
#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"
#include "components/imap/ImapSession.h"
#include "components/mailbox/IncompleteMessage.h"
#include "components/pop3/Pop3Session.h"

namespace Varnok::Components {
namespace {

std::unique_ptr<MailboxSession> MakeSession(const MailServer& server, const SessionContext& context) {
    switch (server.Protocol) {
        case MailServer::ProtocolPop3: return std::make_unique<Pop3Session>(server, context);
        case MailServer::ProtocolImap4: return std::make_unique<ImapSession>(server, context);
        case MailServer::ProtocolExchangeEWS: return MakeEwsMailboxSession(server, context);
        default:
            throw MailException("Unbekanntes Protokoll für den Mailserver: " +
                                std::to_string(server.Protocol));
    }
}

}  // namespace

// A run over a large mailbox would keep every command it sent: the transcript keeps its latest part, where a
// failure stands; a short conversation stays whole.
constexpr std::size_t TranscriptKept = 64 * 1024;

struct MailClient::Impl {
    std::unique_ptr<MailboxSession> session;
    std::string transcript;

    // Data is summarised, not copied: a transcript is for reading, and a message may be large.
    void Record(TrafficKind kind, std::string_view bytes) {
        if (kind == TrafficKind::DataIn || kind == TrafficKind::DataOut) return;
        transcript += kind == TrafficKind::Command ? "> " : kind == TrafficKind::Response ? "< " : "* ";
        while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
        transcript += Quoted(bytes);
        transcript += "\r\n";
        KeepTail();
    }

    void NoteData(std::size_t size) {
        transcript += "[" + std::to_string(size) + " Bytes Daten empfangen]\r\n";
        KeepTail();
    }

    // Cut at a line end, and only once twice the part is there, so each byte is moved about once.
    void KeepTail() {
        if (transcript.size() <= 2 * TranscriptKept) return;
        const std::size_t lineEnd = transcript.find("\r\n", transcript.size() - TranscriptKept);
        if (lineEnd == std::string::npos) return;
        transcript.replace(0, lineEnd + 2, "[...]\r\n");
    }

    MailboxSession& Session() {
        if (!session)
            throw MailException(
                "Keine Verbindung zum Mailserver: Connect fehlt oder die Verbindung ist beendet");
        return *session;
    }

    void Drop() noexcept {
        if (session) session->Abandon();
        session.reset();
    }

    // Runs one step; a failure ends the connection without goodbye, so nothing pending takes effect. A
    // message that came incomplete leaves the connection in step: the run goes on without it.
    template <class Step>
    decltype(auto) Guarded(Step&& step) {
        try {
            return step(Session());
        } catch (const IncompleteMessageException&) {
            throw;
        } catch (...) {
            Drop();
            throw;
        }
    }
};

MailClient::MailClient() : impl_(std::make_unique<Impl>()) {}

MailClient::~MailClient() {
    impl_->Drop();
}

void MailClient::Connect(const MailServer& server) {
    impl_->Drop();
    SessionContext context;
    context.TimeoutSeconds = Timeout;
    context.Observer = [this](TrafficKind kind, std::string_view bytes) {
        impl_->Record(kind, bytes);
        bool cancel = false;
        const bool dataStream = kind == TrafficKind::DataIn || kind == TrafficKind::DataOut;
        // The sessions mask the credential where the traffic carries it, before it comes here.
        if ((kind == TrafficKind::Command || kind == TrafficKind::DataOut) && OnSendCommand) {
            OnSendCommand(bytes, dataStream, cancel);
        } else if ((kind == TrafficKind::Response || kind == TrafficKind::DataIn) && OnReceiveResponse) {
            OnReceiveResponse(bytes, dataStream, cancel);
        }
    };
    impl_->session = MakeSession(server, context);
    impl_->Guarded([](MailboxSession& s) { s.Connect(); });
}

std::vector<MailInfo> MailClient::GetMailInfos() {
    return impl_->Guarded([this](MailboxSession& s) {
        auto infos = s.List();
        impl_->transcript += "[" + std::to_string(infos.size()) + " Nachrichten im Postfach]\r\n";
        return infos;
    });
}

void MailClient::PrefetchHeaders(std::span<const MailInfo> upcoming, WholeWanted wholeWanted) {
    impl_->Guarded([upcoming, &wholeWanted](MailboxSession& s) { s.PrefetchHeaders(upcoming, wholeWanted); });
}

std::string MailClient::GetMailHeader(const MailInfo& info) {
    return impl_->Guarded([this, &info](MailboxSession& s) {
        auto header = s.Header(info);
        impl_->NoteData(header.size());
        return header;
    });
}

Mail MailClient::GetMail(const MailInfo& info) {
    Mail mail;
    mail.Load(impl_->Guarded([this, &info](MailboxSession& s) {
        auto message = s.Message(info);
        impl_->NoteData(message.size());
        return message;
    }));
    return mail;
}

void MailClient::Delete(const MailInfo& info) {
    impl_->Guarded([&info](MailboxSession& s) { s.MarkDeleted(info); });
}

void MailClient::Quit() {
    impl_->Guarded([](MailboxSession& s) { s.Quit(); });
    impl_->session.reset();
}

void MailClient::Close() {
    impl_->Drop();
}

std::string MailClient::Conversation() const {
    return impl_->transcript;
}

}  // namespace Varnok::Components
