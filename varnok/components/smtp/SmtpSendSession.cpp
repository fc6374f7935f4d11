#include "components/smtp/SmtpSendSession.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "components/BearerLogin.h"
#include "components/CredentialMask.h"
#include "components/WireText.h"
#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"
#include "components/smtp/DotStuffing.h"
#include "components/smtp/EhloName.h"
#include "components/smtp/EnvelopeAddress.h"
#include "components/smtp/SenderRefusal.h"
#include "components/smtp/SmtpFailure.h"

namespace Varnok::Components {
namespace {

constexpr long ImplicitTlsPort = 465;
constexpr long SubmissionPort = 25;
// How much of the message one write hands the kernel: small writes cost a large send calls and wake-ups.
constexpr std::size_t UploadBufferSize = std::size_t{512} * 1024;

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

// An address goes into a command line: a control character in it (a raw message's sender, say) could end
// the line early and start a command of its own.
void RequireCommandSafe(const std::string& address) {
    const bool control = std::any_of(address.begin(), address.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (control) {
        throw MailException("Die E-Mail-Adresse enthält ein Steuerzeichen und wird nicht gesendet: " +
                            address.substr(0, 200));
    }
}

}  // namespace

SmtpSendSession::SmtpSendSession(SmtpServer server, SessionContext context)
    : server_(std::move(server)), context_(std::move(context)) {
    address_ = server_.Server + ":" + std::to_string(PortOf(server_));
    url_ = BuildUrl(server_, address_);
}

SmtpSendSession::~SmtpSendSession() {
    Abandon();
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
    if (server_.User && server_.AuthType == SmtpServer::AuthOAuth2) {
        easy.Set(CURLOPT_USERNAME, server_.User->c_str());
        easy.Set(CURLOPT_XOAUTH2_BEARER, server_.Password ? server_.Password->c_str() : "");
        easy.Set(CURLOPT_LOGIN_OPTIONS, BearerMechanisms);
    } else if (server_.User) {
        easy.Set(CURLOPT_USERNAME, server_.User->c_str());
        easy.Set(CURLOPT_PASSWORD, server_.Password ? server_.Password->c_str() : "");
        easy.Set(CURLOPT_LOGIN_OPTIONS, server_.AuthType == SmtpServer::AuthCramMd5 ? "AUTH=CRAM-MD5"
                                        : server_.AuthType == SmtpServer::AuthNtlm  ? "AUTH=NTLM"
                                                                                    : PasswordMechanisms);
    }
    goodbye_.Track(easy);
    easy.Set(CURLOPT_WRITEFUNCTION, &Discard);
    // libcurl stops once it is connected, secured and logged in; the rest is spoken on its connection.
    easy.Set(CURLOPT_CONNECT_ONLY, 1L);
}

namespace {

// Two whole replies: the one to the empty answer of a refused XOAUTH2 login, then the one to QUIT.
bool AnsweredAndQuit(std::string_view text) {
    int replies = 0;
    for (std::size_t start = 0; start < text.size();) {
        const auto newline = text.find('\n', start);
        if (newline == std::string_view::npos) break;
        const std::string_view line = text.substr(start, newline - start);
        if (line.size() >= 3 && (line.size() < 4 || line[3] != '-')) ++replies;
        start = newline + 1;
    }
    return replies >= 2;
}

}  // namespace

void SmtpSendSession::Observe(TrafficKind kind, std::string_view bytes) {
    // A refused XOAUTH2 token comes as a challenge holding the error, which the mechanism answers with an
    // empty line; libcurl gives up there instead, so the answer and the goodbye go while the connection is
    // whole. The prompt for a response that did not fit the command line is an empty "334 ".
    if (kind == TrafficKind::Command && StartsWithNoCase(bytes, "AUTH XOAUTH2")) xoauth2Sent_ = true;
    const bool challenge =
        bytes.starts_with("334 ") && bytes.find_first_not_of(" \r\n", 4) != std::string_view::npos;
    const bool xoauth2Refused = kind == TrafficKind::Response && xoauth2Sent_ && challenge;
    if (kind == TrafficKind::Response && !bytes.starts_with("334")) xoauth2Sent_ = false;
    if (xoauth2Refused) xoauth2Sent_ = false;
    const bool refusedBefore = login_.Refused();
    login_.Observe(kind, bytes);
    replies_.Observe(kind, bytes);
    if (context_.Observer) context_.Observer(kind, bytes);
    // libcurl drops the connection after this reply without a goodbye; say it while the connection is whole.
    if (xoauth2Refused && context_.GoodbyeAfterRefusedLogin && easy_) {
        goodbye_.Say(*easy_, context_.TimeoutSeconds,
                     [this](TrafficKind goodbyeKind, std::string_view goodbyeBytes) {
                         Observe(goodbyeKind, goodbyeBytes);
                     },
                     {"\r\nQUIT\r\n", &AnsweredAndQuit});
        return;
    }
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

void SmtpSendSession::Open() {
    Abandon();
    easy_ = std::make_unique<CurlEasy>();
    Configure(*easy_);
    replies_.Watch({});
    const CURLcode code = easy_->Perform();
    if (code != CURLE_OK) Fail(code, easy_->ErrorText(code));
    // Our own lines after the login pass the same mask: a server may still quote the credential.
    wire_ = std::make_unique<SmtpWire>(
        *easy_,
        MaskingCredentials(LoginProtocol::Smtp, server_.User.value_or(""), server_.Password.value_or(""),
                           [this](TrafficKind kind, std::string_view bytes) { Observe(kind, bytes); }),
        easy_->StallSeconds(), address_);
    carriedMail_ = false;
    resetPending_ = false;
    // libcurl goes on without a login when the server offers none it speaks: nothing is sent then.
    if (LoginMissing()) NoLogin();
}

void SmtpSendSession::NoLogin() {
    if (server_.AuthType == SmtpServer::AuthOAuth2) {
        const std::string text = NoBearerMechanismText("SMTP-Server " + address_);
        throw SmtpServerException(text, text);
    }
    RaiseNoLogin(address_, login_.Offered());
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
    if (code == CURLE_LOGIN_DENIED && !login_.Tried()) NoLogin();
    if (code == CURLE_LOGIN_DENIED && server_.AuthType == SmtpServer::AuthOAuth2) {
        const std::string text = RefusedTokenText("SMTP-Server " + address_, login_.Challenge(),
                                                  Quoted(TrimReply(replies_.LastReply())));
        throw SmtpServerException(text, text);
    }
    RaiseSmtpFailure(code, curlText, replies_.LastReply(), address_);
}

void SmtpSendSession::Connect() {
    Open();
    wire_->WriteCommands("NOOP\r\n");
    const std::string reply = wire_->ReadReply("die Antwort auf NOOP");
    if (reply.empty() || reply[0] != '2') RaiseServerReply(reply, address_);
}

// The server's first refusal that ends the send: the handler said not to go on.
struct SmtpSendSession::Refusal {
    std::string Reply;
    std::string Recipient;
};

void SmtpSendSession::ResetOrReopen() {
    if (!wire_) {
        Open();
        return;
    }
    if (!carriedMail_) return;
    // Where the server takes commands in groups, RSET goes out with the envelope (SendEnvelope).
    if (login_.Offers("PIPELINING")) {
        resetPending_ = true;
        return;
    }
    try {
        wire_->WriteCommands("RSET\r\n");
        const std::string reply = wire_->ReadReply("die Antwort auf RSET");
        if (!reply.empty() && reply[0] == '2') {
            carriedMail_ = false;
            return;
        }
    } catch (const MailException&) {
        // The server ended the connection since the last mail, or it is no longer of use: a new one.
    }
    Open();
}

std::size_t SmtpSendSession::SendEnvelope(const Envelope& envelope, const WireEnvelope& wire,
                                          const MessageBytes& message,
                                          const RefusedRecipientHandler& onRefused) {
    // The same commands libcurl sent: the size only when it is known and the server takes it.
    std::string mailFrom = "MAIL FROM:<" + wire.Sender + ">";
    const std::string senderAsGiven = envelope.Sender ? envelope.Sender->Address : std::string();
    if (const auto size = message.KnownSize(); size && *size > 0 && login_.Offers("SIZE"))
        mailFrom += " SIZE=" + std::to_string(*size);
    // An address beyond ASCII goes only to a server that offered SMTPUTF8 (Send checked), and says so.
    if (wire.NeedsSmtpUtf8) mailFrom += " SMTPUTF8";
    mailFrom += "\r\n";
    // With PIPELINING the commands go out in windows, each written whole before its replies are read.
    const std::size_t window = login_.Offers("PIPELINING") ? 512 : 1;
    const auto& recipients = envelope.Recipients;
    std::size_t accepted = 0;
    std::optional<Refusal> stop;
    std::optional<std::string>
        senderRefusal;  // a server that checks the sender late refuses it at a recipient
    std::string commands = (resetPending_ ? "RSET\r\n" : "") + mailFrom;
    bool mailAnswered = false;
    for (std::size_t next = 0; next < recipients.size() && !stop;) {
        const std::size_t first = next;
        const std::size_t last = std::min(recipients.size(), first + window - (mailAnswered ? 0 : 1));
        for (; next < last; ++next) commands += "RCPT TO:<" + wire.Recipients[next] + ">\r\n";
        if (resetPending_) {
            // The connection may have gone since the last mail: then nothing of this one has been taken, and
            // it goes out again on a new one.
            resetPending_ = false;
            try {
                wire_->WriteCommands(commands);
                const std::string reply = wire_->ReadReply("die Antwort auf RSET");
                if (reply.empty() || reply[0] != '2') throw MailException("RSET abgelehnt");
            } catch (const MailException&) {
                Open();
                return SendEnvelope(envelope, wire, message, onRefused);
            }
        } else {
            wire_->WriteCommands(commands);
        }
        commands.clear();
        carriedMail_ = true;
        std::optional<std::string> mailRefused;
        if (!mailAnswered) {
            std::string reply = wire_->ReadReply("die Antwort auf MAIL FROM");
            if (reply.empty() || reply[0] != '2') mailRefused = std::move(reply);
            mailAnswered = true;
        }
        // Every reply of the window is read, so the connection stays in step whatever is refused.
        for (std::size_t index = first; index < last; ++index) {
            const std::string reply = wire_->ReadReply("die Antwort auf RCPT TO");
            if (mailRefused) continue;
            if (!reply.empty() && reply[0] == '2') {
                ++accepted;
                continue;
            }
            // The server closes the channel: no use in reading on.
            if (reply.starts_with("421")) RaiseServerReply(reply, address_);
            if (stop || senderRefusal) continue;
            if (RefusesSender(reply, wire.Sender, wire.Recipients[index])) {
                senderRefusal = reply;
                continue;
            }
            bool goOn = false;
            try {
                goOn = onRefused && onRefused(reply, recipients[index].Address);
            } catch (...) {
                goOn = false;
            }
            if (!goOn) stop = Refusal{reply, recipients[index].Address};
        }
        // A refusal of MAIL FROM is the sender's, whatever the server says of the recipients after it.
        if (mailRefused) RaiseSenderRefused(address_, senderAsGiven, *mailRefused);
        if (senderRefusal) RaiseSenderRefused(address_, senderAsGiven, *senderRefusal);
    }
    if (stop) {
        throw SmtpServerException("Der Server " + address_ + " hat den Empfänger " + stop->Recipient +
                                      " abgelehnt: " + Quoted(stop->Reply),
                                  Quoted(stop->Reply));
    }
    return accepted;
}

void SmtpSendSession::SendData(MessageBytes& message) {
    wire_->WriteCommands("DATA\r\n");
    const std::string go = wire_->ReadReply("die Antwort auf DATA");
    if (go.empty() || go[0] != '3') RaiseServerReply(go, address_);
    inData_ = true;

    // Kept for the next mail of the connection; not cleared, every byte of it is read before it is sent.
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): a heap block left uncleared
    if (!dataBuffer_) dataBuffer_ = std::make_unique_for_overwrite<char[]>(UploadBufferSize);
    DotStuffer stuffer;
    const bool alreadyStuffed = message.DotStuffed();
    // Whether what went out so far ends with CR LF; no data at all ends "as if" after a line.
    bool endsWithLine = true;
    bool lastWasCr = false;
    const auto write = [&](std::string_view chunk) {
        // A read of nothing but CRs leaves nothing to send until what follows them is known.
        if (chunk.empty()) return;
        wire_->WriteData(chunk);
        endsWithLine =
            chunk.back() == '\n' && (chunk.size() >= 2 ? chunk[chunk.size() - 2] == '\r' : lastWasCr);
        lastWasCr = chunk.back() == '\r';
    };
    for (;;) {
        const std::size_t got = message.Read(dataBuffer_.get(), UploadBufferSize);
        if (got == 0) break;
        std::string_view chunk(dataBuffer_.get(), got);
        if (!alreadyStuffed) {
            // Bytes as they came (a forwarded message): bare line ends made whole, dots stuffed.
            stuffed_.clear();
            stuffer.Stuff(chunk, stuffed_);
            chunk = stuffed_;
        }
        write(chunk);
    }
    if (!alreadyStuffed) {
        stuffed_.clear();
        stuffer.Finish(stuffed_);
        write(stuffed_);
    }
    wire_->WriteCommands(endsWithLine ? ".\r\n" : "\r\n.\r\n");
    const std::string taken = wire_->ReadReply("die Antwort auf das Ende der Nachricht");
    inData_ = false;
    if (taken.empty() || taken[0] != '2') RaiseServerReply(taken, address_);
}

void SmtpSendSession::Send(const Envelope& envelope, MessageBytes& message,
                           const RefusedRecipientHandler& onRefused) {
    if (envelope.Recipients.empty()) throw MailException("Die E-Mail hat keinen Empfänger");
    // Each address in its envelope form (the domain in IDNA ASCII), checked before anything goes out.
    const WireEnvelope wire = ToWire(envelope.Sender, envelope.Recipients);
    RequireCommandSafe(wire.Sender);
    for (const auto& recipient : wire.Recipients) RequireCommandSafe(recipient);
    ResetOrReopen();
    // Only the greeting tells whether the server takes an address beyond ASCII: nothing of the mail has gone.
    if (wire.NeedsSmtpUtf8 && !login_.OffersSmtpUtf8()) RaiseNoSmtpUtf8(address_, *wire.NeedsSmtpUtf8);
    inData_ = false;
    try {
        message.Rewind();
        // Every recipient refused and each one passed on: nothing to deliver, and nothing failed beyond that.
        if (SendEnvelope(envelope, wire, message, onRefused) == 0) return;
        SendData(message);
    } catch (const SmtpServerException&) {
        // A refusal of a step leaves the connection in step: the goodbye can still be said. One in the
        // middle of the data does not.
        if (inData_) Abandon();
        throw;
    } catch (...) {
        // Whatever else broke off, no end of data may follow what has gone out: the connection ends here.
        Abandon();
        throw;
    }
}

void SmtpSendSession::Quit() {
    if (!wire_) {
        // libcurl's connect failed: whatever it still holds, it ends itself with its own goodbye.
        easy_.reset();
        return;
    }
    try {
        wire_->WriteCommands("QUIT\r\n");
        (void)wire_->ReadReply("die Antwort auf QUIT");
    } catch (...) {
        Abandon();
        throw;
    }
    Abandon();
}

void SmtpSendSession::Abandon() noexcept {
    wire_.reset();
    if (easy_) {
        easy_->Abandon();
        easy_.reset();
    }
}

}  // namespace Varnok::Components
