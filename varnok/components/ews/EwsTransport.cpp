#include "components/ews/EwsTransport.h"

#include <cctype>
#include <utility>

#include "components/PasswordMask.h"
#include "components/WireText.h"
#include "components/curl/CurlFailure.h"
#include "components/failures/MailException.h"

namespace Varnok::Components::Ews {

namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

size_t ReadBody(char* buffer, size_t size, size_t count, void* body) {
    try {
        return static_cast<RequestBody*>(body)->Read(buffer, size * count);
    } catch (...) {
        return CURL_READFUNC_ABORT;
    }
}

int SeekBody(void* body, curl_off_t offset, int origin) {
    if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    try {
        static_cast<RequestBody*>(body)->Rewind();
        return CURL_SEEKFUNC_OK;
    } catch (...) {
        return CURL_SEEKFUNC_FAIL;
    }
}

std::string StatusMeaning(long status) {
    if (status == 401) return " (Anmeldung abgelehnt)";
    if (status == 403) return " (Zugriff verweigert)";
    if (status == 404) return " (Adresse nicht gefunden)";
    if (status >= 500) return " (Fehler im Server)";
    return {};
}

}  // namespace

// An answer carrying a whole message as MIME (to forward it) may be as large as the base64 of the largest
// message a common server accepts (150 MB at Microsoft 365); a page of a listing or any other answer is a
// few megabytes at most. Time as on the other mailbox roads: a minute, a second more per 64 KiB that
// crossed (an upload earns it too), and at least 1 KiB/s once the answer flows.
TransferBounds BoundsFor(const Exchange& exchange) {
    return {exchange.BulkResponse ? 256 * MiB : 32 * MiB, 60, 64 * KiB, 1 * KiB};
}

EwsTransport::EwsTransport(std::string endpoint, std::optional<Credentials> credentials,
                           SessionContext context)
    : endpoint_(std::move(endpoint)), credentials_(std::move(credentials)), context_(std::move(context)) {
    if (credentials_) mask_ = HttpCredentialMask(credentials_->User, credentials_->Password);
}

void EwsTransport::FlushResponseHeader() {
    if (responseHeader_.empty()) return;
    std::string block;
    block.swap(responseHeader_);
    if (context_.Observer) context_.Observer(TrafficKind::Response, mask_.ResponseHeader(block));
}

void EwsTransport::FlushBody() {
    if (const std::string rest = mask_.EndBody(); !rest.empty() && context_.Observer)
        context_.Observer(TrafficKind::Response, rest);
}

void EwsTransport::Observe(TrafficKind kind, std::string_view bytes) {
    if (kind == TrafficKind::Response) {
        // A new answer (after a 401, the next round of the login): the previous body is over.
        if (responseHeader_.empty()) FlushBody();
        responseHeader_.append(bytes);
        if (bytes == "\r\n" || bytes == "\n") FlushResponseHeader();
        return;
    }
    if (!context_.Observer) return;
    // libcurl's own notes may come between two header lines; they do not end the block.
    if (kind == TrafficKind::Info) {
        context_.Observer(kind, bytes);
        return;
    }
    FlushResponseHeader();
    if (kind == TrafficKind::Command) FlushBody();
    switch (kind) {
        case TrafficKind::Command: context_.Observer(kind, mask_.Request(bytes)); break;
        // The SOAP text is what a reader of the conversation wants to see; a MIME payload is data.
        case TrafficKind::DataOut:
            context_.Observer(current_.BulkRequest ? TrafficKind::DataOut : TrafficKind::Command, bytes);
            break;
        case TrafficKind::DataIn:
            if (current_.BulkResponse) {
                context_.Observer(TrafficKind::DataIn, bytes);
            } else if (const std::string shown = mask_.Body(bytes); !shown.empty()) {
                // A server may quote the request's credentials in its answer (a 401 page).
                context_.Observer(TrafficKind::Response, shown);
            }
            break;
        default: break;
    }
}

void EwsTransport::Prepare() {
    easy_.emplace();
    CurlEasy& easy = *easy_;
    easy.ApplyTlsPolicy();
    easy.ApplyTimeout(context_.TimeoutSeconds);
    easy.ObserveTraffic([this](TrafficKind kind, std::string_view bytes) { Observe(kind, bytes); });
    easy.Set(CURLOPT_URL, endpoint_.c_str());
    easy.Set(CURLOPT_PROTOCOLS_STR, "https");
    // NTLM binds its login to one connection, which HTTP/2 does not keep for it.
    easy.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    easy.Set(CURLOPT_FOLLOWLOCATION, 0L);
    easy.CollectInto(response_);
    easy.Set(CURLOPT_READFUNCTION, &ReadBody);
    easy.Set(CURLOPT_SEEKFUNCTION, &SeekBody);
    easy.Set(CURLOPT_POST, 1L);
    if (credentials_ && credentials_->Methods == CURLAUTH_BEARER) {
        // An access token, sent as "Authorization: Bearer" on every request; the endpoint is https only.
        easy.Set(CURLOPT_XOAUTH2_BEARER, credentials_->Password.c_str());
        easy.Set(CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
    } else if (credentials_) {
        easy.Set(CURLOPT_USERNAME, credentials_->User.c_str());
        easy.Set(CURLOPT_PASSWORD, credentials_->Password.c_str());
        easy.Set(CURLOPT_HTTPAUTH, credentials_->Methods);
    }
}

SoapResponse EwsTransport::Post(const std::string& operation, RequestBody& body, Exchange exchange) {
    if (!easy_) Prepare();
    CurlEasy& easy = *easy_;
    // Kept as a member: the handle points at the list until the next request replaces it.
    headers_ = CurlList();
    headers_.Append("Content-Type: text/xml; charset=utf-8");
    headers_.Append("SOAPAction: \"" + std::string(MessagesNamespace) + "/" + operation + "\"");
    headers_.Append("Accept: text/xml");
    easy.Set(CURLOPT_HTTPHEADER, headers_.get());
    body.Rewind();
    easy.Set(CURLOPT_READDATA, &body);
    easy.Set(CURLOPT_SEEKDATA, &body);
    easy.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.Size()));
    response_.clear();
    current_ = exchange;
    easy.Bound(BoundsFor(exchange));

    const CURLcode code = easy.Perform();
    FlushResponseHeader();
    FlushBody();
    if (code != CURLE_OK) {
        response_ = std::string();  // what was kept of a reply too large is given back at once
        if (const Overrun overrun = easy.LastOverrun(); overrun != Overrun::None) {
            const std::string what = "die Anfrage " + operation;
            std::string text =
                OverrunText(overrun, easy.Bounds(), easy.StallSeconds(), {"Exchange", endpoint_, what});
            if (overrun == Overrun::Size || overrun == Overrun::Lines) throw WebException(text);
            throw SocketException(text);
        }
        const std::string reason = easy.ErrorText(code);
        if (code == CURLE_OPERATION_TIMEDOUT) {
            throw SocketException("Zeitüberschreitung: der Exchange-Server " + endpoint_ +
                                  " antwortet nicht rechtzeitig auf " + operation);
        }
        if (IsTlsFailure(code)) {
            throw SocketException("Keine sichere Verbindung zum Exchange-Server " + endpoint_ +
                                  " möglich: " + reason);
        }
        if (IsConnectionFailure(code)) {
            throw SocketException("Keine Verbindung zum Exchange-Server " + endpoint_ + ": " + reason);
        }
        throw WebException("Die Anfrage " + operation + " an den Exchange-Server " + endpoint_ +
                           " ist fehlgeschlagen: " + reason);
    }
    if (!WithinMarkupBudget(response_)) {
        response_ = std::string();
        throw WebException("Die Antwort des Exchange-Servers " + endpoint_ + " auf " + operation +
                           " enthält zu viele XML-Elemente und -Attribute: mehr als " +
                           std::to_string(MostMarkup) + "; sie wird nicht gelesen");
    }
    const long status = easy.ResponseCode();
    auto answer = SoapResponse::Parse(std::exchange(response_, {}));
    if (answer && (status == 200 || answer->IsFault())) return std::move(*answer);
    if (status != 200) {
        throw WebException("Der Exchange-Server " + endpoint_ + " antwortete auf " + operation +
                           " mit HTTP-Status " + std::to_string(status) + StatusMeaning(status));
    }
    throw WebException("Die Antwort des Exchange-Servers " + endpoint_ + " auf " + operation +
                       " ist keine SOAP-Nachricht");
}

void EwsTransport::Close() noexcept {
    easy_.reset();
}

void EwsTransport::Abandon() noexcept {
    if (easy_) easy_->Abandon();
    easy_.reset();
}

}  // namespace Varnok::Components::Ews
