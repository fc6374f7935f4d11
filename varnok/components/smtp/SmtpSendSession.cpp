#include "components/smtp/SmtpSendSession.h"

#include <cctype>
#include <unordered_map>
#include <utility>

#include "components/CredentialMask.h"
#include "components/WireText.h"
#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"
#include "components/smtp/EhloName.h"
#include "components/smtp/EnvelopeAddress.h"
#include "components/smtp/SenderRefusal.h"
#include "components/smtp/SmtpFailure.h"

namespace Varnok::Components {
namespace {

constexpr long ImplicitTlsPort = 465;
constexpr long SubmissionPort = 25;
// libcurl's default of 64 KB costs a tenth of a large send's time in calls and small writes.
constexpr long UploadBufferSize = 512L * 1024;

bool ImplicitTls(const SmtpServer& server) {
    return server.ConnectType == SmtpServer::ConnectEncrypted &&
           (server.Port <= 0 || server.Port == ImplicitTlsPort);
}

long PortOf(const SmtpServer& server) {
    if (server.Port > 0) return server.Port;
    return ImplicitTls(server) ? ImplicitTlsPort : SubmissionPort;
}

struct UrlFree {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

// Built part by part, so a host name cannot carry a path, a user or a second port into the URL. libcurl
// greets with the URL's path; without one it would say the bare host name, which servers refuse.
std::string BuildUrl(const SmtpServer& server, const std::string& address) {
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url) throw MailException("Speicher für die Server-Adresse fehlt");
    std::string host = server.Server;
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    const std::string port = std::to_string(PortOf(server));
    const std::string path = "/" + EhloName(host, PortOf(server)).value_or("");
    char* text = nullptr;
    if (curl_url_set(url.get(), CURLUPART_SCHEME, ImplicitTls(server) ? "smtps" : "smtp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), CURLU_URLENCODE) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        throw SocketException("Der Servername ist ungültig: " + Quoted(address));
    }
    std::string out(text);
    curl_free(text);
    return out;
}

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

}  // namespace

// What the callbacks of one transfer share with it.
struct SmtpSendSession::Upload {
    MessageBytes* Message = nullptr;
    bool Stop = false;
    std::exception_ptr ReadFailure;
};

SmtpSendSession::SmtpSendSession(SmtpServer server, SessionContext context)
    : server_(std::move(server)), context_(std::move(context)), idle_(std::make_unique<Upload>()) {
    address_ = server_.Server + ":" + std::to_string(PortOf(server_));
    url_ = BuildUrl(server_, address_);
}

SmtpSendSession::~SmtpSendSession() {
    Abandon();
}

CurlEasy& SmtpSendSession::Handle() {
    if (!easy_) {
        auto easy = std::make_unique<CurlEasy>();
        Configure(*easy);
        Idle(*easy);
        easy_ = std::move(easy);
    }
    return *easy_;
}

void SmtpSendSession::Configure(CurlEasy& easy) {
    easy.ApplyTlsPolicy();
    easy.ApplyTimeout(context_.TimeoutSeconds);
    // A new handle is a new connection: the login is followed afresh.
    login_ = SmtpLogin();
    easy.ObserveTraffic(
        MaskingCredentials(LoginProtocol::Smtp, server_.User.value_or(""), server_.Password.value_or(""),
                           [this](TrafficKind kind, std::string_view bytes) { Observe(kind, bytes); }));
    easy.Set(CURLOPT_URL, url_.c_str());
    const bool startTls = server_.ConnectType == SmtpServer::ConnectEncrypted && !ImplicitTls(server_);
    // Encrypted means encrypted: without STARTTLS the transfer fails before any login.
    easy.Set(CURLOPT_USE_SSL, static_cast<long>(startTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    if (server_.User) {
        easy.Set(CURLOPT_USERNAME, server_.User->c_str());
        easy.Set(CURLOPT_PASSWORD, server_.Password ? server_.Password->c_str() : "");
        easy.Set(CURLOPT_LOGIN_OPTIONS, PasswordMechanisms);
    }
    goodbye_.Track(easy);
    easy.Set(CURLOPT_READFUNCTION, &SmtpSendSession::ReadMessage);
    easy.Set(CURLOPT_SEEKFUNCTION, &SmtpSendSession::SeekMessage);
    easy.Set(CURLOPT_XFERINFOFUNCTION, &SmtpSendSession::OnProgress);
    easy.Set(CURLOPT_NOPROGRESS, 0L);
    easy.Set(CURLOPT_WRITEFUNCTION, &Discard);
}

void SmtpSendSession::Observe(TrafficKind kind, std::string_view bytes) {
    const bool refusedBefore = login_.Refused();
    login_.Observe(kind, bytes);
    replies_.Observe(kind, bytes);
    senderReply_.Observe(kind, bytes);
    // The envelope may go out, but not the message: a transfer stopped before its data delivers nothing.
    if (kind == TrafficKind::Command && StartsWithNoCase(bytes, "MAIL FROM") && LoginMissing()) {
        sentWithoutLogin_ = true;
        if (active_ != nullptr) active_->Stop = true;
    }
    if (context_.Observer) context_.Observer(kind, bytes);
    // libcurl drops the connection after this reply without a goodbye; say it while the connection is whole.
    if (!refusedBefore && login_.Refused() && context_.GoodbyeAfterRefusedLogin && easy_) {
        goodbye_.Say(*easy_, context_.TimeoutSeconds,
                     [this](TrafficKind goodbyeKind, std::string_view goodbyeBytes) {
                         Observe(goodbyeKind, goodbyeBytes);
                     });
    }
}

bool SmtpSendSession::LoginMissing() const noexcept {
    return server_.User.has_value() && !login_.LoggedIn();
}

void SmtpSendSession::Perform(CurlEasy& easy) {
    replies_.Watch({});
    const CURLcode code = easy.Perform();
    if (code != CURLE_OK) Fail(code, easy.ErrorText(code));
}

void SmtpSendSession::Fail(CURLcode code, const std::string& curlText) {
    // Cut off by libcurl's bound on the lines of one reply: the server did not end anything itself.
    if (easy_ && easy_->LastOverrun() == Overrun::Lines) {
        Abandon();
        throw MailException("Die Antwort des Servers " + address_ + " ist zu groß: mehr als " +
                            ByteSize(ResponseLinesLimit) +
                            " Antwortzeilen auf einen Schritt; die Verbindung wurde beendet");
    }
    // A server that stopped answering would only let a goodbye wait out the time-out once more.
    if (code == CURLE_OPERATION_TIMEDOUT) Abandon();
    // libcurl refuses when no offered mechanism is one it speaks, before it tries any.
    if (code == CURLE_LOGIN_DENIED && !login_.Tried()) RaiseNoLogin(address_, login_.Offered());
    RaiseSmtpFailure(code, curlText, replies_.LastReply(), address_);
}

void SmtpSendSession::Connect() {
    auto& easy = Handle();
    easy.Set(CURLOPT_UPLOAD, 0L);
    easy.Set(CURLOPT_MAIL_RCPT, static_cast<curl_slist*>(nullptr));
    easy.Set(CURLOPT_CUSTOMREQUEST, "NOOP");
    Perform(easy);
    if (LoginMissing()) RaiseNoLogin(address_, login_.Offered());
}

void SmtpSendSession::Send(const Envelope& envelope, MessageBytes& message,
                           const RefusedRecipientHandler& onRefused) {
    if (envelope.Recipients.empty()) throw MailException("Die E-Mail hat keinen Empfänger");
    const WireEnvelope wire = ToWire(envelope.Sender, envelope.Recipients);
    if (wire.NeedsSmtpUtf8) {
        // Only the greeting tells whether the server takes such an address: greet first, send nothing yet.
        if (!easy_) Connect();
        if (!login_.OffersSmtpUtf8()) RaiseNoSmtpUtf8(address_, *wire.NeedsSmtpUtf8);
    }
    CurlList recipients;
    std::unordered_map<std::string, std::string> originals;  // envelope form -> as given, where they differ
    for (std::size_t i = 0; i < wire.Recipients.size(); ++i) {
        recipients.Append("<" + wire.Recipients[i] + ">");
        if (wire.Recipients[i] != envelope.Recipients[i].Address) {
            originals.emplace(wire.Recipients[i], envelope.Recipients[i].Address);
        }
    }
    const std::string sender = "<" + wire.Sender + ">";
    const std::string senderAsGiven = envelope.Sender ? envelope.Sender->Address : std::string();

    auto& easy = Handle();
    Upload upload{&message, false, nullptr};
    std::string stopReply;
    std::string stopRecipient;
    std::string senderRefusal;
    // Whatever happens, nothing of this transfer stays referenced by the handle.
    struct Release {
        SmtpSendSession& session;
        ~Release() {
            session.active_ = nullptr;
            session.replies_.Watch({});
            if (!session.easy_) return;
            try {
                session.Idle(*session.easy_);
                session.easy_->Set(CURLOPT_MAIL_RCPT, static_cast<curl_slist*>(nullptr));
            } catch (...) {
            }
        }
    } release{*this};

    message.Rewind();
    easy.Set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    easy.Set(CURLOPT_MAIL_FROM, sender.c_str());
    easy.Set(CURLOPT_MAIL_RCPT, recipients.get());
    easy.Set(CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    easy.Set(CURLOPT_UPLOAD, 1L);
    // A message still being written goes out without announcing its size.
    const auto size = message.KnownSize();
    easy.Set(CURLOPT_INFILESIZE_LARGE, size ? static_cast<curl_off_t>(*size) : curl_off_t{-1});
    easy.Set(CURLOPT_UPLOAD_BUFFERSIZE, UploadBufferSize);
    easy.Set(CURLOPT_READDATA, &upload);
    easy.Set(CURLOPT_SEEKDATA, &upload);
    easy.Set(CURLOPT_XFERINFODATA, &upload);
    replies_.Watch([&](std::string_view reply, std::string_view recipient) {
        if (upload.Stop) return;
        // A server that checks the sender late refuses it at each recipient: the sender is at fault.
        if (RefusesSender(reply, wire.Sender, recipient)) {
            upload.Stop = true;
            senderRefusal = reply;
            return;
        }
        const auto original = originals.find(std::string(recipient));
        if (original != originals.end()) recipient = original->second;
        bool goOn = false;
        try {
            goOn = onRefused && onRefused(reply, recipient);
        } catch (...) {
            goOn = false;
        }
        if (!goOn) {
            upload.Stop = true;
            stopReply = reply;
            stopRecipient = recipient;
        }
    });

    sentWithoutLogin_ = false;
    senderReply_.Clear();
    active_ = &upload;
    const CURLcode code = easy.Perform();
    if (sentWithoutLogin_) {
        Abandon();
        RaiseNoLogin(address_, login_.Offered());
    }
    if (!senderRefusal.empty()) RaiseSenderRefused(address_, senderAsGiven, senderRefusal);
    if (code != CURLE_OK && senderReply_.Refusal())
        RaiseSenderRefused(address_, senderAsGiven, *senderReply_.Refusal());
    if (upload.Stop) {
        throw SmtpServerException("Der Server " + address_ + " hat den Empfänger " + stopRecipient +
                                      " abgelehnt: " + Quoted(stopReply),
                                  Quoted(stopReply));
    }
    if (upload.ReadFailure) std::rethrow_exception(upload.ReadFailure);
    // Every recipient refused and each one passed on: nothing to deliver, and nothing failed beyond that.
    if (code == CURLE_SEND_ERROR && replies_.Refused() == envelope.Recipients.size()) return;
    if (code != CURLE_OK) Fail(code, easy.ErrorText(code));
}

void SmtpSendSession::Idle(CurlEasy& easy) {
    easy.Set(CURLOPT_READDATA, idle_.get());
    easy.Set(CURLOPT_SEEKDATA, idle_.get());
    easy.Set(CURLOPT_XFERINFODATA, idle_.get());
}

void SmtpSendSession::Quit() {
    // libcurl says QUIT and waits for the reply when it cleans up a live connection.
    easy_.reset();
}

void SmtpSendSession::Abandon() noexcept {
    if (easy_) {
        easy_->Abandon();
        easy_.reset();
    }
}

size_t SmtpSendSession::ReadMessage(char* buffer, size_t size, size_t count, void* self) {
    auto& upload = *static_cast<Upload*>(self);
    if (upload.Stop || upload.Message == nullptr) return CURL_READFUNC_ABORT;
    try {
        return upload.Message->Read(buffer, size * count);
    } catch (...) {
        upload.ReadFailure = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

int SmtpSendSession::SeekMessage(void* self, curl_off_t offset, int origin) {
    auto& upload = *static_cast<Upload*>(self);
    if (upload.Message == nullptr || offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    try {
        upload.Message->Rewind();
    } catch (...) {
        return CURL_SEEKFUNC_CANTSEEK;  // a message read once
    }
    return CURL_SEEKFUNC_OK;
}

int SmtpSendSession::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Upload*>(self)->Stop ? 1 : 0;
}

}  // namespace Varnok::Components
