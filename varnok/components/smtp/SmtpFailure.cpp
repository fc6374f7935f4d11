#include "components/smtp/SmtpFailure.h"

#include <string>

#include "components/curl/CurlFailure.h"
#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"
#include "components/smtp/RecipientReplies.h"

namespace Varnok::Components {
namespace {

enum class Road { Socket, Timeout, Tls, NoStartTls, Other };

Road RoadOf(CURLcode code) {
    if (code == CURLE_OPERATION_TIMEDOUT) return Road::Timeout;
    if (code == CURLE_USE_SSL_FAILED) return Road::NoStartTls;
    if (IsTlsFailure(code)) return Road::Tls;
    if (IsConnectionFailure(code)) return Road::Socket;
    return Road::Other;
}

// The server hung up without an error reply of its own.
bool ConnectionEnded(CURLcode code) {
    return code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
           code == CURLE_PARTIAL_FILE || code == CURLE_WEIRD_SERVER_REPLY;
}

}  // namespace

void RaiseSmtpFailure(CURLcode code, std::string_view curlText, std::string_view lastReply,
                      std::string_view server, std::source_location where) {
    const std::string host(server);
    const std::string detail(curlText);
    switch (RoadOf(code)) {
        case Road::Socket:
            throw SocketException("Keine Verbindung zum Server " + host + ": " + detail, where);
        case Road::Timeout:
            throw SocketException(
                "Zeitüberschreitung: der Server " + host + " hat nicht rechtzeitig geantwortet", where);
        case Road::Tls:
            throw SocketException("Keine sichere Verbindung zum Server " + host + " möglich: " + detail,
                                  where);
        case Road::NoStartTls:
            throw SocketException(
                "Der Server " + host + " bietet keine verschlüsselte Verbindung (STARTTLS) an", where);
        case Road::Other: break;
    }
    const std::string reply = TrimReply(lastReply);
    const char kind = reply.empty() ? '\0' : reply[0];
    if (kind == '4' || kind == '5') RaiseServerReply(reply, server, where);
    if (ConnectionEnded(code)) {
        // libcurl's text for these is "the server hung up" in other words; a reset or a garbled reply says
        // more.
        const bool plain = detail == CurlFailureText(code);
        throw SmtpTerminatedException("Der Server " + host + " hat die Verbindung beendet" +
                                          (plain ? std::string() : " (" + detail + ")"),
                                      where);
    }
    throw MailException("Fehler beim Senden über " + host + ": " + detail, where);
}

void RaiseServerReply(std::string_view serverReply, std::string_view server, std::source_location where) {
    const std::string host(server);
    // A server's words reach a person: bounded, with a note where they were cut.
    const std::string reply = Quoted(TrimReply(serverReply));
    // 421: the server closes the channel; it is the end of the connection more than an answer to a step.
    if (reply.rfind("421", 0) == 0) {
        throw SmtpTerminatedException("Der Server " + host + " hat die Verbindung beendet: " + reply, where);
    }
    throw SmtpServerException("Der Server " + host + " hat mit einem Fehler geantwortet: " + reply, reply,
                              where);
}

void RaiseNoLogin(std::string_view server, std::string_view offered, std::source_location where) {
    const std::string host(server);
    const std::string message =
        offered.empty()
            ? "Der Server " + host +
                  " bietet keine Anmeldung an (kein AUTH in seiner Antwort auf EHLO); eingestellt ist eine "
                  "Anmeldung mit Benutzer und Passwort"
            : "Der Server " + host +
                  " bietet kein Anmeldeverfahren an, das unterstützt wird (angeboten: AUTH " +
                  Quoted(offered) + "); eingestellt ist eine Anmeldung mit Benutzer und Passwort";
    // Told as the server's answer, so a check and a send report it as they report a refused login.
    throw SmtpServerException(message, message, where);
}

}  // namespace Varnok::Components
