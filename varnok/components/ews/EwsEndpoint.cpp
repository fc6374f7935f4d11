/*
 * Builds the address that requests are posted to from a configured server name or https URL. The
 * input is screened first, then libcurl's URL parser takes it apart or assembles it, and the
 * finished URL is read back. Whatever can't become an https address without login data in it ends
 * in an exception.
 */
#include "components/ews/EwsEndpoint.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "components/WireText.h"
#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"

namespace Varnok::Components {

namespace {

constexpr std::string_view DefaultPath = "/EWS/Exchange.asmx";

struct UrlFree {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlFree>;

struct TextFree {
    void operator()(char* text) const noexcept { curl_free(text); }
};

// A part that is absent or can't be read comes back as an empty string. libcurl allocates the
// text, so it is copied and then released with curl_free.
std::string Part(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return {};
    const std::unique_ptr<char, TextFree> owned(raw);
    return owned.get();
}

[[noreturn]] void Refuse(const std::string& server) {
    throw WebException("Ungültige Adresse des Exchange-Servers: \"" + Quoted(server) + "\"");
}

}  // namespace

std::string EwsEndpoint(const std::string& server, std::int32_t port) {
    for (const char c : server) {
        // The cast lets UTF-8 bytes above 0x7f through; with a signed char they would compare as
        // negative and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == ' ' || c == 0x7f) Refuse(server);
    }
    if (server.find("://") != std::string::npos && !StartsWithNoCase(server, "https://")) {
        throw WebException(
            "Exchange Web Services nur über HTTPS: die Adresse \"" + Quoted(server) +
            "\" wird abgelehnt, damit die Anmeldedaten nicht unverschlüsselt übertragen werden");
    }
    const Url url(curl_url());
    if (!url) throw MailException("Speicher für eine URL fehlt");
    if (StartsWithNoCase(server, "https://")) {
        if (curl_url_set(url.get(), CURLUPART_URL, server.c_str(), 0) != CURLUE_OK) Refuse(server);
        // libcurl reports "/" for a URL without a path, so both forms count as bare and get the
        // usual one.
        if (const std::string path = Part(url.get(), CURLUPART_PATH); path.empty() || path == "/") {
            curl_url_set(url.get(), CURLUPART_PATH, std::string(DefaultPath).c_str(), 0);
        }
    } else {
        if (curl_url_set(url.get(), CURLUPART_SCHEME, "https", 0) != CURLUE_OK ||
            curl_url_set(url.get(), CURLUPART_HOST, server.c_str(), 0) != CURLUE_OK ||
            curl_url_set(url.get(), CURLUPART_PATH, std::string(DefaultPath).c_str(), 0) != CURLUE_OK) {
            Refuse(server);
        }
        // Zero or a negative port means none was given, and https keeps its default.
        if (port > 0 &&
            curl_url_set(url.get(), CURLUPART_PORT, std::to_string(port).c_str(), 0) != CURLUE_OK) {
            Refuse(server);
        }
    }
    // Checked for both branches, since a login written into the address would otherwise travel
    // along inside the endpoint text.
    if (!Part(url.get(), CURLUPART_USER).empty() || !Part(url.get(), CURLUPART_PASSWORD).empty())
        Refuse(server);
    std::string endpoint = Part(url.get(), CURLUPART_URL);
    if (endpoint.empty()) Refuse(server);
    return endpoint;
}

}  // namespace Varnok::Components
