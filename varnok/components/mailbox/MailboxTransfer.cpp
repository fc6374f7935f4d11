#include "components/mailbox/MailboxTransfer.h"

#include <algorithm>

#include "components/CredentialMask.h"
#include "components/WireText.h"
#include "components/curl/CurlFailure.h"
#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"

namespace Varnok::Components {
namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

std::string WhatWasAsked(const MailboxRequest& request) {
    switch (request.Kind) {
        case ReplyKind::Listing: return "die Liste der Nachrichten";
        case ReplyKind::Header: return "einen Nachrichtenkopf";
        case ReplyKind::Message: return "eine Nachricht";
        case ReplyKind::Command: break;
    }
    return request.Command ? "den Befehl " + request.Command->substr(0, request.Command->find(' '))
                           : std::string("einen Befehl");
}

bool IsSocketFailure(CURLcode code) {
    return IsConnectionFailure(code) || code == CURLE_OPERATION_TIMEDOUT ||
           code == CURLE_SSL_SHUTDOWN_FAILED || code == CURLE_USE_SSL_FAILED || code == CURLE_SEND_ERROR ||
           code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    return std::string(text);
}

std::string LastLine(std::string_view reply) {
    const std::string text = Trimmed(reply);
    const auto newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

// The refusal in the server's last reply: a POP3 "-ERR ..." or an IMAP tagged "NO ..." / "BAD ...".
std::string ServerRefusal(std::string_view reply) {
    std::string line = LastLine(reply);
    if (line.rfind("-ERR", 0) == 0) return line;
    const auto space = line.find(' ');
    if (space == std::string::npos || line.front() == '*') return {};
    std::string rest = line.substr(space + 1);
    for (const std::string_view word : {"NO", "BAD"}) {
        if (rest == word || rest.rfind(std::string(word) + " ", 0) == 0) return rest;
    }
    return {};
}

std::string ValidHost(const std::string& server) {
    if (server.empty()) throw MailException("Der Mailserver ist nicht angegeben");
    const bool bad = std::any_of(server.begin(), server.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '\\' || c == '@' || c == '?' ||
               c == '#';
    });
    if (bad) throw MailException("Der Name des Mailservers ist ungültig: " + Quoted(server));
    if (server.find(':') != std::string::npos && server.front() != '[') return "[" + server + "]";
    return server;
}

// The SASL mechanism libcurl logs in with, for texts.
const char* SaslMechanism(std::int32_t authType) {
    return authType == MailServer::AuthNtlm ? "NTLM" : "CRAM-MD5";
}

// The "SASL ..." line of a POP3 CAPA reply; empty where there is none.
std::string SaslLine(const std::vector<std::string>& capabilities) {
    const auto line = std::find_if(capabilities.begin(), capabilities.end(),
                                   [](const std::string& l) { return StartsWithNoCase(l, "SASL "); });
    return line == capabilities.end() ? std::string() : *line;
}

// The "AUTH=..." words of an IMAP CAPABILITY reply, as they came; empty where there are none.
std::string AuthWords(const std::vector<std::string>& capabilities) {
    std::string words;
    for (const std::string& word : capabilities) {
        if (!StartsWithNoCase(word, "AUTH=")) continue;
        if (!words.empty()) words += ' ';
        words += word;
    }
    return words;
}

const char* LoginOptions(std::int32_t authType) {
    switch (authType) {
        case MailServer::AuthCramMd5: return "AUTH=CRAM-MD5";
        case MailServer::AuthNtlm: return "AUTH=NTLM";
        default: return "AUTH=PLAIN";
    }
}

}  // namespace

std::vector<std::string> ImapCapabilities(std::string_view line) {
    constexpr std::string_view prefix = "* CAPABILITY ";
    std::vector<std::string> words;
    if (!StartsWithNoCase(line, prefix)) return words;
    const std::string text = Trimmed(line.substr(prefix.size()));
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto space = rest.find(' ');
        if (space != 0) words.emplace_back(rest.substr(0, space));
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    return words;
}

// Sizes: a header beyond 8 MiB is no header a person wrote, a POP3 listing of 16 MiB lists about a million
// messages (an IMAP SEARCH reply is a reply line, which libcurl bounds at 300 KiB), and a whole message may
// be as large as the largest a common server accepts (150 MB at Microsoft 365). Time: 20 s for a header, a
// minute for the rest, and a second more for each 64 KiB that crossed, so a large message flowing at a real
// rate still goes through. Once data flows, a server sending less than 1 KiB/s over the stall window only
// trickles.
TransferBounds BoundsFor(ReplyKind kind) {
    constexpr std::size_t earn = 64 * KiB;
    constexpr std::size_t floor = 1 * KiB;
    switch (kind) {
        case ReplyKind::Header: return {8 * MiB, 20, earn, floor};
        case ReplyKind::Message: return {192 * MiB, 60, earn, floor};
        case ReplyKind::Listing:
        case ReplyKind::Command: break;
    }
    return {16 * MiB, 60, earn, floor};
}

void RequireSingleLine(std::string_view text, const char* what) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        throw MailException(std::string(what) + " enthält einen Zeilenumbruch und wird nicht gesendet");
    }
}

void RequireNumericId(std::string_view id) {
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw MailException("Ungültige Nachrichtennummer: " + std::string(id));
    }
}

MailboxTransfer::MailboxTransfer(const MailServer& server, const SessionContext& context,
                                 const MailboxProtocol& protocol)
    : protocol_(protocol),
      host_(ValidHost(server.Server)),
      user_(server.User),
      password_(server.Password),
      easy_(std::make_unique<CurlEasy>()) {
    RequireSingleLine(server.User, "Der Benutzername");
    RequireSingleLine(server.Password, "Das Passwort");
    Configure(server, context);
}

MailboxTransfer::~MailboxTransfer() {
    Abandon();
}

void MailboxTransfer::Configure(const MailServer& server, const SessionContext& context) {
    port_ = server.Port > 0 ? server.Port : 0;
    // Encryption asked: implicit TLS on the TLS ports and the default port, STARTTLS required elsewhere.
    implicitTls_ = server.SSLConnection && (port_ == 0 || port_ == 993 || port_ == 995);
    if (server.SSLConnection && !implicitTls_) easy_->Set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    easy_->ApplyTlsPolicy();
    easy_->ApplyTimeout(context.TimeoutSeconds);
    // libcurl ends the connection after a refusal, so the refusal is kept as it passes; a refused login of
    // libcurl's (CRAM-MD5, NTLM) gets our goodbye while the connection is still whole.
    timeoutSeconds_ = context.TimeoutSeconds;
    auto keepRefusal = [this, observer = context.Observer](TrafficKind kind, std::string_view bytes) {
        if (observer) observer(kind, bytes);
        if (kind == TrafficKind::Response) {
            std::string refusal = ServerRefusal(bytes);
            NoteCapability(bytes);
            if (std::vector<std::string> words = ImapCapabilities(bytes); !words.empty())
                capabilities_ = std::move(words);
            if (StartsWithNoCase(bytes, "* PREAUTH")) preauthenticated_ = true;
            const bool final = !refusal.empty() || bytes.starts_with("+OK") || StartsWithNoCase(bytes, "A0");
            if (inSaslLogin_ && !refusal.empty()) SayGoodbyeToRefusal();
            if (final) inSaslLogin_ = false;
            if (!refusal.empty()) refusal_ = std::move(refusal);
        } else if (kind == TrafficKind::Command) {
            NoteCommand(bytes);
        }
    };
    // Masked before anyone reads it: a server may quote the credential in its refusal.
    const bool imap = std::string_view(protocol_.PlainScheme) == "imap";
    const LoginProtocol login = imap ? LoginProtocol::Imap : LoginProtocol::Pop3;
    easy_->ObserveTraffic(MaskingCredentials(login, server.User, server.Password, std::move(keepRefusal)));
    // The session's own commands after the login pass the same mask.
    wireObserver_ = MaskingCredentials(login, server.User, server.Password, context.Observer);
    // A plain login falls back from SASL PLAIN to USER/PASS or LOGIN, and an IMAP password may have to go as
    // a literal: libcurl 7.88 does neither (AUTH=PLAIN is SASL alone, AUTH=* picks any mechanism, its LOGIN
    // only quotes). Without a user name libcurl stops before the login, and the session logs in on the wire.
    // The login option still keeps libcurl from an EXTERNAL login of its own.
    plainLogin_ = server.AuthType != MailServer::AuthCramMd5 && server.AuthType != MailServer::AuthNtlm;
    bearerLogin_ = server.AuthType == MailServer::AuthOAuth2;
    mechanism_ = SaslMechanism(server.AuthType);
    if (!plainLogin_) {
        easy_->Set(CURLOPT_USERNAME, server.User.c_str());
        easy_->Set(CURLOPT_PASSWORD, server.Password.c_str());
        goodbye_.Track(*easy_);
    }
    easy_->Set(CURLOPT_LOGIN_OPTIONS, LoginOptions(server.AuthType));
    easy_->Set(CURLOPT_BUFFERSIZE,
               static_cast<long>(CURL_MAX_READ_SIZE));  // libcurl clips a longer reply line
}

std::string MailboxTransfer::Url(const std::string& path) const {
    std::string url = std::string(implicitTls_ ? protocol_.TlsScheme : protocol_.PlainScheme) + "://" + host_;
    if (port_ > 0) url += ":" + std::to_string(port_);
    return url + "/" + path;
}

// The reply to POP3's CAPA, which libcurl asks before the login (and again after STLS: the later answer
// counts). IMAP's CAPABILITY reply is one line, taken as it passes.
void MailboxTransfer::NoteCommand(std::string_view command) {
    // libcurl's SASL login: POP3 "AUTH ...", IMAP "A00n AUTHENTICATE ..."; the lines after it answer it.
    const auto space = command.find(' ');
    const std::string_view verb = space == std::string_view::npos ? command : command.substr(space + 1);
    if (StartsWithNoCase(command, "AUTH ") || StartsWithNoCase(verb, "AUTHENTICATE ")) {
        inSaslLogin_ = true;
        loginTried_ = true;
    }
    inCapabilities_ = command.rfind("CAPA", 0) == 0;
    if (inCapabilities_) capabilities_.clear();
}

void MailboxTransfer::NoteCapability(std::string_view line) {
    if (!inCapabilities_) return;
    std::string text = Trimmed(line);
    if (text == "." || text.rfind("-ERR", 0) == 0) {
        inCapabilities_ = false;
    } else if (text.rfind("+OK", 0) != 0) {
        capabilities_.push_back(std::move(text));
    }
}

namespace {

bool Pop3ReplyComplete(std::string_view text) {
    return text.ends_with('\n') && (text.starts_with("+OK") || text.starts_with("-ERR"));
}

bool ImapLogoutComplete(std::string_view text) {
    return text.ends_with('\n') && (text.starts_with("V0 ") || text.find("\nV0 ") != std::string_view::npos);
}

}  // namespace

void MailboxTransfer::SayGoodbyeToRefusal() {
    const bool imap = std::string_view(protocol_.PlainScheme) == "imap";
    const RefusedLoginGoodbye::Farewell farewell =
        imap ? RefusedLoginGoodbye::Farewell{"V0 LOGOUT\r\n", &ImapLogoutComplete}
             : RefusedLoginGoodbye::Farewell{"QUIT\r\n", &Pop3ReplyComplete};
    goodbye_.Say(*easy_, timeoutSeconds_, wireObserver_, farewell);
}

void MailboxTransfer::OpenForWire() {
    if (!easy_) throw MailException("Die Verbindung zum Mailserver ist beendet");
    const MailboxRequest login{"", std::nullopt, true, ReplyKind::Command};
    const std::string url = Url(login.Path);
    easy_->Set(CURLOPT_URL, url.c_str());
    easy_->Set(CURLOPT_CONNECT_ONLY, 1L);
    easy_->Bound(BoundsFor(login.Kind));
    refusal_.clear();
    const CURLcode code = easy_->Perform();
    if (code != CURLE_OK) Fail(code, login);
    wire_ = std::make_unique<WireConnection>(*easy_, wireObserver_, easy_->StallSeconds(),
                                             WirePeer{protocol_.Name, host_});
}

WireConnection& MailboxTransfer::Wire() {
    if (!wire_) throw MailException("Die Verbindung zum Mailserver ist beendet");
    return *wire_;
}

void MailboxTransfer::Fail(CURLcode code, const MailboxRequest& request) {
    const std::string detail = easy_->ErrorText(code);
    const std::string refusal = Quoted(refusal_);
    const Overrun overrun = easy_->LastOverrun();
    const TransferBounds bounds = easy_->Bounds();
    const long stall = easy_->StallSeconds();
    Abandon();
    if (overrun != Overrun::None) {
        const std::string what = WhatWasAsked(request);
        std::string text = OverrunText(overrun, bounds, stall, {protocol_.Name, host_, what});
        if (overrun == Overrun::Size || overrun == Overrun::Lines) throw MailServerException(text);
        throw SocketException(text);
    }
    const std::string server = std::string(protocol_.Name) + "-Server " + host_;
    if (code == CURLE_LOGIN_DENIED && !plainLogin_ && !loginTried_) {
        // libcurl gave up before any AUTH or AUTHENTICATE: the server names no such method, so nothing was
        // tried or refused.
        const bool pop3 = std::string_view(protocol_.PlainScheme) == "pop3";
        const std::string offered = pop3 ? SaslLine(capabilities_) : AuthWords(capabilities_);
        const char* none =
            pop3 ? "kein SASL in seiner Antwort auf CAPA" : "kein AUTH= in seiner Antwort auf CAPABILITY";
        throw MailServerException("Der " + server + " bietet keine Anmeldung mit " + mechanism_ + " an (" +
                                  (offered.empty() ? std::string(none) : "angeboten: " + Quoted(offered)) +
                                  "); eingestellt ist eine Anmeldung mit " + mechanism_);
    }
    if (code == CURLE_LOGIN_DENIED) {
        throw MailServerException("Anmeldung am " + server +
                                  " abgelehnt: " + (refusal.empty() ? detail : refusal));
    }
    if (code == CURLE_USE_SSL_FAILED)
        throw SocketException("Der " + server + " bietet keine verschlüsselte Verbindung (STARTTLS) an");
    if (code == CURLE_OPERATION_TIMEDOUT)
        throw SocketException("Zeitüberschreitung beim " + server + ": er hat nicht rechtzeitig geantwortet");
    if (IsTlsFailure(code))
        throw SocketException("Keine sichere Verbindung zum " + server + " möglich: " + detail);
    if (IsSocketFailure(code))
        throw SocketException("Verbindung zum " + server + " fehlgeschlagen: " + detail);
    if (!refusal.empty()) throw MailServerException("Der " + server + " meldet einen Fehler: " + refusal);
    throw MailException("Fehler im Gespräch mit dem " + server + ": " + detail);
}

void MailboxTransfer::Abandon() noexcept {
    wire_.reset();
    if (!easy_) return;
    easy_->Abandon();
    easy_.reset();
}

}  // namespace Varnok::Components
