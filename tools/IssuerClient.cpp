/*
 * Sends one form to an OAuth issuer by POST and returns the HTTP status with the parsed JSON
 * object. Post encodes the form, runs a bounded transfer into a string and passes that string to
 * JsonAnswer. A failed transfer and an unreadable answer both leave as IssuerFailure, so the
 * command has one type to catch for them. A refusal that carries a JSON object is not a failure
 * here: the caller judges the status.
 */
#include "IssuerClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "Options.h"
#include "components/curl/CurlEasy.h"
#include "components/failures/MailException.h"

namespace VarnokCli {
namespace {

namespace Components = Varnok::Components;

// An issuer's answer is a few hundred bytes; a page of HTML from a wrong address stays within this too.
constexpr std::size_t AnswerLimit = 64 * 1024;
// Serves as the stall limit of a transfer and, doubled to 60 seconds, as the base of its total
// time.
constexpr long StallSeconds = 30;
constexpr std::size_t ShownLimit = 200;

// curl_easy_escape allocates the result and returns null on failure, so the unique_ptr releases it
// with curl_free even if the copy into the returned string throws.
std::string Escaped(CURL* handle, const std::string& text) {
    const std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(handle, text.data(), static_cast<int>(text.size())), &curl_free);
    if (!escaped) throw InputError("Speicher für die Anfrage an den Aussteller fehlt");
    return escaped.get();
}

}  // namespace

// The limit counts bytes, and a character begun before it is finished: a two-byte "ä" starting at
// byte 200 is kept, giving 201 bytes. The ellipsis appears only when another character follows, so
// a text of exactly 200 bytes is shown whole.
std::string IssuerWords(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        // Cut before a character, not inside one.
        if (shown.size() >= ShownLimit && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            shown += "…";
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences intact.
        shown += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return shown;
}

void IssuerClient::RequireHttps(const std::string& option, const std::string& endpoint) {
    std::string scheme = endpoint.substr(0, 8);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "https://" || endpoint.size() == 8)
        throw UsageError("--" + option + " erwartet eine https://-Adresse, nicht " + OneLineShown(endpoint));
}

IssuerAnswer IssuerClient::Post(const std::string& endpoint, const Form& form, const std::string& what) {
    std::string reply;
    long status = 0;
    try {
        Components::CurlEasy easy;
        std::string body;
        // Names and values are escaped before they are joined, so that a "&" or "=" inside a value
        // cannot split a field: "a&b" is sent as "a%26b".
        for (const auto& [name, value] : form) {
            if (!body.empty()) body += '&';
            body += Escaped(easy.get(), name) + '=' + Escaped(easy.get(), value);
        }
        easy.Set(CURLOPT_URL, endpoint.c_str());
        // Nothing but TLS, and no redirect that could carry the form elsewhere.
        easy.Set(CURLOPT_PROTOCOLS_STR, "https");
        easy.Set(CURLOPT_FOLLOWLOCATION, 0L);
        easy.ApplyTlsPolicy();
        easy.ApplyTimeout(StallSeconds);
        Components::TransferBounds bounds;
        bounds.MaxBytes = AnswerLimit;
        bounds.BaseSeconds = 2 * StallSeconds;
        bounds.EarnBytes = AnswerLimit;
        easy.Bound(bounds);
        easy.CollectInto(reply);
        // curl keeps only the pointer to the body and does not copy it, so body must stay alive
        // and unchanged until Perform returns. The same holds for the header list below.
        easy.Set(CURLOPT_POSTFIELDS, body.c_str());
        easy.Set(CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        Components::CurlList headers;
        headers.Append("Accept: application/json");
        headers.Append("Content-Type: application/x-www-form-urlencoded");
        easy.Set(CURLOPT_HTTPHEADER, headers.get());
        const CURLcode code = easy.Perform();
        // Asked before the curl code, so that a transfer that broke a bound is reported by that
        // bound and not by a general curl error.
        if (easy.LastOverrun() != Components::Overrun::None) {
            throw IssuerFailure(Components::OverrunText(easy.LastOverrun(), easy.Bounds(),
                                                        easy.StallSeconds(),
                                                        {"OAuth", OneLineShown(endpoint), what}));
        }
        if (code != CURLE_OK)
            throw IssuerFailure("Der OAuth-Server " + OneLineShown(endpoint) + " antwortet nicht auf " +
                                what + ": " + easy.ErrorText(code));
        // Read while the handle still exists; the parsing below needs the status after easy is
        // gone.
        status = easy.ResponseCode();
    } catch (const Components::MailException& e) {
        throw IssuerFailure(e.what());
    }
    try {
        return {status, JsonAnswer(reply, "Die Antwort des OAuth-Servers " + OneLineShown(endpoint))};
    } catch (const InputError& e) {
        // A redirect or a server error is told by its status; a 200 without JSON by what is wrong with it.
        if (status != 200 && status != 400 && status != 401)
            throw IssuerFailure("Der OAuth-Server " + OneLineShown(endpoint) + " antwortet auf " + what +
                                " mit HTTP-Status " + std::to_string(status) + " statt einer JSON-Antwort");
        throw IssuerFailure(std::string(e.what()) + " (HTTP-Status " + std::to_string(status) + ", " + what +
                            ")");
    }
}

}  // namespace VarnokCli
