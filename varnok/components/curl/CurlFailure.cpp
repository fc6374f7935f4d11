/*
 * Turns the outcome of a libcurl transfer into German text, in two independent ways. After a
 * failure, CurlEasy::ErrorText() gathers the system error, the certificate verdict and the overrun
 * flag, and CurlFailureText() picks a sentence tail from the code, using those facts where the
 * code alone is too coarse. During a transfer, CurlEasy::OnDebug() passes libcurl's notes to
 * ConnectionFact(), which rewrites the known ones and answers the others with an empty string.
 * Nothing here keeps state, so each result depends on the arguments alone.
 */
#include "components/curl/CurlFailure.h"

#include <cerrno>
#include <optional>

#include "components/curl/TransferBounds.h"

namespace Varnok::Components {
namespace {

// OpenSSL's X509_V_ERR_* values that a wrong server certificate gives.
constexpr long CertNotYetValid = 9;
constexpr long CertHasExpired = 10;
constexpr long SelfSignedCert = 18;
constexpr long SelfSignedInChain = 19;
constexpr long NoLocalIssuer = 20;
constexpr long UnverifiableLeaf = 21;
constexpr long HostNameMismatch = 62;

std::string CertificateProblem(long verifyResult) {
    switch (verifyResult) {
        // 0 is OpenSSL's "no error": the chain was accepted, so a peer that still failed
        // verification is taken to have the wrong name. 0 is also the default in CurlFailureFacts,
        // so a caller that passes no facts gets this text too.
        case 0:
        case HostNameMismatch: return "das Zertifikat des Servers gilt nicht für den angegebenen Servernamen";
        case CertNotYetValid: return "das Zertifikat des Servers ist noch nicht gültig";
        case CertHasExpired: return "das Zertifikat des Servers ist abgelaufen";
        case SelfSignedCert:
            return "das Zertifikat des Servers ist selbst ausgestellt und nicht vertrauenswürdig";
        // These three differ only in where the chain breaks off: at an untrusted root, at a
        // missing issuer, or at a lone server certificate. A certificate that signed itself has
        // its own text above.
        case SelfSignedInChain:
        case NoLocalIssuer:
        case UnverifiableLeaf:
            return "das Zertifikat des Servers ist von keiner vertrauenswürdigen Stelle ausgestellt";
        // The number stays in the text because it is the only trace of the verdict: 23 ends in
        // "(Prüfergebnis 23)".
        default:
            return "das Zertifikat des Servers ist nicht vertrauenswürdig (Prüfergebnis " +
                   std::to_string(verifyResult) + ")";
    }
}

// An errno of 0, as when no facts were passed, takes the general sentence at the end.
std::string ConnectProblem(long osErrno) {
    switch (osErrno) {
        case ECONNREFUSED: return "der Server nimmt keine Verbindung an (Verbindung abgelehnt)";
        case ETIMEDOUT: return "der Server antwortet nicht auf den Verbindungsaufbau";
        case EHOSTUNREACH:
        case ENETUNREACH: return "der Server ist über das Netz nicht erreichbar";
        case ECONNRESET: return "der Server hat die Verbindung zurückgesetzt";
        default: return "die Verbindung zum Server kam nicht zustande";
    }
}

// The result is a view into the caller's text and lives no longer than that. Line ends are cut
// only at the back, spaces at both ends: "  subject: X\n" becomes "subject: X", which the prefix
// tests in ConnectionFact() can then match.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

// Brings its own ": " so that it can be appended directly. An unknown reason gives "", and the
// sentence then ends without one, so no English slips through. The match is exact, which relies on
// the note having been trimmed.
std::string SocketReason(std::string_view english) {
    if (english == "Connection refused") return ": Verbindung abgelehnt";
    if (english == "Connection timed out") return ": keine Antwort";
    if (english == "No route to host" || english == "Network is unreachable") return ": nicht erreichbar";
    return {};
}

}  // namespace

// Includes every TLS failure through the default branch, so a code added to IsTlsFailure() counts
// here as well. A time-out does not count, since it can also occur in the middle of the dialogue.
bool IsConnectionFailure(CURLcode code) noexcept {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_URL_MALFORMAT: return true;
        default: return IsTlsFailure(code);
    }
}

// CURLE_USE_SSL_FAILED and CURLE_SSL_SHUTDOWN_FAILED are not in the list, so both functions answer
// false for them.
bool IsTlsFailure(CURLcode code) noexcept {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE: return true;
        default: return false;
    }
}

std::string CurlFailureText(CURLcode code, const CurlFailureFacts& facts) {
    // Must come before the switch: CurlEasy::Perform() finds this overrun under CURLE_RECV_ERROR,
    // whose own text would say that the server ended the connection.
    if (facts.LinesOverrun) {
        return "die Antwort des Servers auf einen Schritt ist länger als " + ByteSize(ResponseLinesLimit) +
               " Antwortzeilen";
    }
    switch (code) {
        case CURLE_OK: return "kein Fehler";
        case CURLE_COULDNT_RESOLVE_HOST: return "der Servername ist unbekannt (er lässt sich nicht auflösen)";
        case CURLE_COULDNT_RESOLVE_PROXY: return "der Name des Proxy-Servers ist unbekannt";
        case CURLE_COULDNT_CONNECT: return ConnectProblem(facts.OsErrno);
        case CURLE_URL_MALFORMAT: return "die Adresse des Servers ist ungültig";
        case CURLE_OPERATION_TIMEDOUT:
            return "der Server hat nicht rechtzeitig geantwortet (Zeitüberschreitung)";
        case CURLE_SSL_CONNECT_ERROR:
            return "der Aufbau der verschlüsselten Verbindung (TLS) ist gescheitert; der Server spricht an "
                   "diesem Port kein passendes TLS";
        case CURLE_PEER_FAILED_VERIFICATION: return CertificateProblem(facts.VerifyResult);
        case CURLE_SSL_CERTPROBLEM: return "das eigene Zertifikat ist nicht verwendbar";
        case CURLE_SSL_CIPHER: return "es gibt kein Verschlüsselungsverfahren, das beide Seiten sprechen";
        case CURLE_SSL_CACERT_BADFILE:
            return "die Sammlung vertrauenswürdiger Zertifikate (SSL_CERT_FILE, SSL_CERT_DIR) ist nicht "
                   "lesbar";
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE: return "das Zertifikat des Servers ist nicht vertrauenswürdig";
        case CURLE_SSL_SHUTDOWN_FAILED: return "die verschlüsselte Verbindung wurde nicht ordentlich beendet";
        case CURLE_USE_SSL_FAILED: return "der Server bietet keine verschlüsselte Verbindung (STARTTLS) an";
        case CURLE_GOT_NOTHING: return "der Server hat die Verbindung ohne Antwort beendet";
        case CURLE_RECV_ERROR:
            return facts.OsErrno == ECONNRESET ? "der Server hat die Verbindung zurückgesetzt"
                                               : "der Server hat die Verbindung beendet";
        case CURLE_SEND_ERROR:
            return facts.OsErrno == ECONNRESET ? "der Server hat die Verbindung zurückgesetzt"
                                               : "die Verbindung brach beim Senden ab";
        case CURLE_WEIRD_SERVER_REPLY: return "die Antwort des Servers ist unverständlich";
        case CURLE_LOGIN_DENIED: return "die Anmeldung wurde abgelehnt";
        case CURLE_PARTIAL_FILE: return "die Übertragung endete vorzeitig";
        // A bound crossed in CurlEasy also ends here: OnWrite() returning 0 gives the write error,
        // OnProgress() returning 1 the abort. This text doesn't tell which bound it was;
        // CurlEasy::LastOverrun() does.
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_WRITE_ERROR: return "die Übertragung wurde abgebrochen";
        case CURLE_READ_ERROR: return "die zu sendenden Daten waren nicht lesbar";
        case CURLE_OUT_OF_MEMORY: return "der Arbeitsspeicher reicht nicht aus";
        case CURLE_UNSUPPORTED_PROTOCOL: return "das Protokoll wird nicht unterstützt";
        case CURLE_REMOTE_ACCESS_DENIED: return "der Server verweigert den Zugriff";
        case CURLE_AGAIN: return "die Verbindung ist gerade nicht bereit";
        default: return "Fehler der Verbindung (libcurl-Code " + std::to_string(static_cast<int>(code)) + ")";
    }
}

std::string ConnectionFact(std::string_view note) {
    const std::string_view text = Trimmed(note);
    // Every prefix used below ends in a space, while the trimmed text never does, so a match
    // always leaves at least one character. The rest still points into the note, hence the copies
    // into std::string.
    const auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
        if (!text.starts_with(prefix)) return std::nullopt;
        return text.substr(prefix.size());
    };
    if (auto rest = after("Trying ")) {
        std::string_view address = *rest;
        if (address.ends_with("...")) address.remove_suffix(3);
        return "Verbindungsaufbau zu " + std::string(address);
    }
    if (auto rest = after("Connected to ")) {
        // "HOST (ADDRESS) port N (#0)"
        std::string_view what = *rest;
        // Drops libcurl's connection number, then swaps the 6 characters of " port ": "HOST
        // (ADDRESS) port 25 (#0)" becomes "HOST (ADDRESS), Port 25".
        if (const auto mark = what.find(" (#"); mark != std::string_view::npos) what = what.substr(0, mark);
        std::string fact(what);
        if (const auto port = fact.find(" port "); port != std::string::npos)
            fact.replace(port, 6, ", Port ");
        return "Verbunden mit " + fact;
    }
    if (auto rest = after("connect to ")) {
        // "ADDRESS port N failed: REASON"
        std::string_view what = *rest;
        // 9 is the length of " failed: ". For "ADDRESS port 25 failed: Connection refused" the
        // result is "Verbindung zu ADDRESS, Port 25 fehlgeschlagen: Verbindung abgelehnt". Without
        // the mark, the whole rest becomes the place and the reason stays empty.
        const auto failed = what.find(" failed: ");
        const std::string reason =
            failed == std::string_view::npos ? std::string() : SocketReason(what.substr(failed + 9));
        std::string place(what.substr(0, failed));
        if (const auto port = place.find(" port "); port != std::string::npos)
            place.replace(port, 6, ", Port ");
        return "Verbindung zu " + place + " fehlgeschlagen" + reason;
    }
    if (auto rest = after("Could not resolve host: "))
        return "Der Name " + std::string(*rest) + " ist unbekannt";
    if (auto rest = after("SSL connection using ")) return "Verschlüsselt mit " + std::string(*rest);
    if (text == "Server certificate:") return "Zertifikat des Servers:";
    if (auto rest = after("subject: ")) return "  ausgestellt für: " + std::string(*rest);
    if (auto rest = after("issuer: ")) return "  ausgestellt von: " + std::string(*rest);
    if (auto rest = after("expire date: ")) return "  gültig bis: " + std::string(*rest);
    if (text == "SSL certificate verify ok.") return "  Zertifikat geprüft: vertrauenswürdig";
    // Only the start is compared, because libcurl's English reason follows; CertificateProblem()
    // gives that reason in German when the transfer fails.
    if (text.starts_with("SSL certificate problem")) return "  Zertifikat geprüft: nicht vertrauenswürdig";
    if (text.starts_with("Closing connection")) return "Verbindung beendet";
    // Returns the shared constant, so code that receives the facts can recognise this one by
    // comparing with it.
    if (text.starts_with("No known authentication mechanisms supported"))
        return std::string(NoKnownLoginFact);
    // OnDebug() doesn't call the observer for an empty fact, so a note that matches nothing above
    // is dropped.
    return {};
}

}  // namespace Varnok::Components
