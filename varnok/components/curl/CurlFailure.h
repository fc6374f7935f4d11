#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace Varnok::Components {

// What the handle knew when a transfer failed, beyond libcurl's code.
struct CurlFailureFacts {
    long OsErrno = 0;           // CURLINFO_OS_ERRNO: why connecting failed
    long VerifyResult = 0;      // CURLINFO_SSL_VERIFYRESULT: OpenSSL's verdict on the certificate
    bool LinesOverrun = false;  // libcurl's bound on the response lines of one step cut the transfer off
};

// Why a transfer failed, in German, as the tail of a sentence ("der Server nimmt keine Verbindung an ...").
// libcurl's own English text never reaches a person; the code and the facts say all that it said.
std::string CurlFailureText(CURLcode code, const CurlFailureFacts& facts = {});

// Whether the code means the server could not be reached or secured, as against a failure in the dialogue.
bool IsConnectionFailure(CURLcode code) noexcept;
bool IsTlsFailure(CURLcode code) noexcept;

// One of libcurl's notes on the connection (CURLINFO_TEXT) as a fact in German, or "" where the note says
// nothing a reader of the conversation needs (file names of the trust store, protocol negotiation details,
// libcurl's own English failure texts, which the failure text tells in German).
std::string ConnectionFact(std::string_view note);

// The fact for libcurl's note that none of the login methods a server offers is one it may take; it gives up
// before any AUTH then.
inline constexpr std::string_view NoKnownLoginFact =
    "Keines der angebotenen Anmeldeverfahren kann verwendet werden";

}  // namespace Varnok::Components
