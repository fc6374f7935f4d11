// The SMTP server's replies from DATA on, as the wire reads them: the reply to DATA, a refusal in the middle
// of the data, the reply to its end, and what follows. The first byte says how the server ends: odd, it
// closes after its replies (our writes then fail); even, it stops sending and still takes what we write.
#include <curl/curl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "FedSocket.h"
#include "FuzzCheck.h"
#include "UnixListener.h"
#include "components/curl/CurlEasy.h"
#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"
#include "components/smtp/SmtpWire.h"

namespace {

using Varnok::Fuzz::Require;

// A failure text holds at most a quoted reply and its own words.
constexpr std::size_t MostText = Varnok::Components::MostQuoted + 1024;

// libcurl's connection, as the SMTP session hands it to the wire once libcurl logged in: here to a local
// socket, with a scheme that has no greeting of its own, so every byte the server sends is the wire's.
void ConnectOnly(Varnok::Components::CurlEasy& easy, const std::string& path) {
    easy.Set(CURLOPT_URL, "http://smtp.example:25/");
    easy.Set(CURLOPT_UNIX_SOCKET_PATH, path.c_str());
    easy.Set(CURLOPT_PROXY, "");
    easy.Set(CURLOPT_CONNECT_ONLY, 1L);
    Require(curl_easy_perform(easy.get()) == CURLE_OK, "a connection to the local socket");
}

// A whole reply: continuation lines ("250-") joined by CR LF, the last line one that ends the reply, within
// the reply's bound.
void CheckReply(const std::string& reply) {
    Require(reply.size() <= Varnok::Components::SmtpReplyBounds.MaxBytes, "a reply within its bound");
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = reply.find("\r\n", at);
        const std::string_view line =
            std::string_view(reply).substr(at, end == std::string::npos ? end : end - at);
        Require(line.find('\n') == std::string_view::npos, "no line feed inside a reply line");
        const bool continues = line.size() >= 4 && line[3] == '-';
        if (end == std::string::npos) {
            Require(!continues, "a reply that ends with a last line");
            return;
        }
        Require(continues, "only continuation lines before the last");
        at = end + 2;
    }
}

void CheckFailure(const Varnok::Components::MailException& failure) {
    using namespace Varnok::Components;
    Require(!failure.Message().empty() && failure.Message().size() <= MostText,
            "a failure with a bounded text");
    if (const auto* refusal = dynamic_cast<const SmtpServerException*>(&failure)) {
        Require(!refusal->ErrorMessage().empty() && refusal->ErrorMessage().size() <= MostText,
                "a refusal quoted within bounds");
    }
}

// A refusal the server sent just before it closed, its last whole line: our write fails, and the text must
// quote it. Only a short line of plain text, which a quote shows as it is.
std::optional<std::string> RefusalBeforeTheEnd(std::string_view replies) {
    const std::size_t newline = replies.rfind('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    const std::size_t before = newline == 0 ? std::string_view::npos : replies.rfind('\n', newline - 1);
    const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
    std::string_view line = replies.substr(start, newline - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool plain = std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    if (line.size() < 3 || line.size() > 512 || !plain || (line[0] != '4' && line[0] != '5'))
        return std::nullopt;
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    return std::string(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Varnok;
    using namespace Varnok::Components;
    if (size == 0) return 0;
    const std::string_view replies = Fuzz::Text(data + 1, size - 1);
    const bool closes = (data[0] & 1) != 0;
    static const Fuzz::UnixListener listener;
    // Declared first, gone last: libcurl closes its end before the server's goes.
    std::optional<Fuzz::FedSocket> server;
    CurlEasy easy;
    ConnectOnly(easy, listener.Path());
    server.emplace(listener.Accept());
    server->Feed(replies, closes ? Fuzz::FedSocket::Then::Closes : Fuzz::FedSocket::Then::StopsSending);
    std::string seen;
    TrafficObserver observer = [&seen](TrafficKind kind, std::string_view bytes) {
        if (kind == TrafficKind::Response) seen.append(bytes);
    };
    try {
        SmtpWire wire(easy, observer, 6, "smtp.example:25");
        wire.WriteCommands("DATA\r\n");
        CheckReply(wire.ReadReply("die Antwort auf DATA"));
        wire.WriteData("Subject: x\r\n\r\nText\r\n");
        wire.WriteCommands(".\r\n");
        for (;;) CheckReply(wire.ReadReply("die Antwort auf das Ende der Nachricht"));
    } catch (const MailException& e) {
        const auto refusal = closes ? RefusalBeforeTheEnd(replies) : std::nullopt;
        Require(!refusal || e.Message().find(*refusal) != std::string::npos,
                "the refusal before the end quoted");
        CheckFailure(e);
    }
    // The trace shows the replies as they came, in order, and nothing else.
    Require(replies.substr(0, seen.size()) == seen, "the replies traced as they came");
    return 0;
}
