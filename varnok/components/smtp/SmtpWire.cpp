#include "components/smtp/SmtpWire.h"

#include <poll.h>

#include <algorithm>

#include "components/failures/MailException.h"
#include "components/smtp/SmtpFailure.h"

namespace Varnok::Components {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t ReadChunk = 64 * 1024;
// Replies the server sends while a long batch of commands is written (a pipelined envelope of many
// recipients) are kept up to this much before they are read.
constexpr std::size_t MostAnswersWhileWriting = 16 * 1024 * 1024;

}  // namespace

SmtpWire::SmtpWire(CurlEasy& easy, TrafficObserver observer, long stallSeconds, std::string address)
    : easy_(easy), observer_(std::move(observer)), stallSeconds_(stallSeconds), address_(std::move(address)) {
    if (curl_easy_getinfo(easy_.get(), CURLINFO_ACTIVESOCKET, &socket_) != CURLE_OK ||
        socket_ == CURL_SOCKET_BAD) {
        FailEnded("keine offene Verbindung");
    }
    lastData_ = Clock::now();
}

void SmtpWire::Observe(TrafficKind kind, std::string_view bytes) const {
    if (!observer_) return;
    try {
        observer_(kind, bytes);
    } catch (...) {
        // An observer must not break the conversation.
    }
}

void SmtpWire::WriteCommands(std::string_view commands) {
    for (std::string_view rest = commands; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
        Observe(TrafficKind::Command, rest.substr(0, length));
        rest.remove_prefix(length);
    }
    Write(commands, "keine Befehle");
}

void SmtpWire::WriteData(std::string_view data) {
    Observe(TrafficKind::DataOut, data);
    Write(data, "keine Daten");
}

void SmtpWire::Write(std::string_view bytes, const char* stalled) {
    auto lastProgress = Clock::now();
    while (!bytes.empty()) {
        std::size_t sent = 0;
        const CURLcode code = curl_easy_send(easy_.get(), bytes.data(), bytes.size(), &sent);
        if (code != CURLE_OK && code != CURLE_AGAIN) FailWriting();
        if (sent > 0) {
            bytes.remove_prefix(sent);
            lastProgress = Clock::now();
            continue;
        }
        const auto waited = Clock::now() - lastProgress;
        if (stallSeconds_ > 0 && waited >= std::chrono::seconds(stallSeconds_)) {
            throw SocketException("Zeitüberschreitung: der Server " + address_ + " nimmt seit " +
                                  std::to_string(stallSeconds_) + " s " + stalled + " an");
        }
        pollfd wait{socket_, POLLOUT | POLLIN, 0};
        const int ready = ::poll(&wait, 1, 100);
        // A server answering while it reads (a pipelined envelope, a refusal in the middle of the data)
        // must never wait for us to stop writing.
        if (ready > 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            if (input_.size() - consumed_ > MostAnswersWhileWriting)
                FailOverrun(Overrun::Size, "die Antworten auf die Befehle");
            if (ReadSome()) lastProgress = Clock::now();
        }
    }
}

bool SmtpWire::ReadSome() {
    if (consumed_ > 0 && consumed_ * 2 > input_.size()) {
        input_.erase(0, consumed_);
        consumed_ = 0;
    }
    // Read into a block of its own: growing the input by a cleared chunk for every reply of a few bytes
    // cost more than the reply.
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): a heap block left uncleared
    if (!chunk_) chunk_ = std::make_unique_for_overwrite<char[]>(ReadChunk);
    std::size_t got = 0;
    const CURLcode code = curl_easy_recv(easy_.get(), chunk_.get(), ReadChunk, &got);
    if (code == CURLE_OK) input_.append(chunk_.get(), got);
    if (code == CURLE_AGAIN) return false;
    if (code != CURLE_OK) FailEnded("Lesen vom Server fehlgeschlagen");
    if (got == 0) FailEnded("die Gegenseite hat die Verbindung geschlossen");
    lastData_ = Clock::now();
    pace_.ReplyFlows(lastData_);
    pace_.Crossed(got);
    return true;
}

void SmtpWire::Fill(std::string_view what) {
    for (;;) {
        if (ReadSome()) return;
        const auto now = Clock::now();
        if (stallSeconds_ > 0 && now - lastData_ >= std::chrono::seconds(stallSeconds_)) {
            throw SocketException("Zeitüberschreitung: der Server " + address_ + " hat nicht rechtzeitig " +
                                  "geantwortet (keine Antwort seit " + std::to_string(stallSeconds_) +
                                  " s auf " + std::string(what) + ")");
        }
        if (const Overrun overrun = pace_.Check(now); overrun != Overrun::None) FailOverrun(overrun, what);
        auto until = now + std::chrono::seconds(1);
        if (stallSeconds_ > 0) until = std::min(until, lastData_ + std::chrono::seconds(stallSeconds_));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        pollfd wait{socket_, POLLIN, 0};
        (void)::poll(&wait, 1, static_cast<int>(std::max<long long>(left, 1)));
    }
}

std::string SmtpWire::ReadReply(std::string_view what) {
    lastData_ = Clock::now();
    pace_.Start(SmtpReplyBounds, stallSeconds_, lastData_);
    std::string reply;
    std::size_t replyBytes = 0;
    std::size_t searchFrom = consumed_;
    for (;;) {
        const std::size_t newline = input_.find('\n', searchFrom);
        if (newline == std::string::npos) {
            // A line that never ends counts against the reply as it grows.
            if (replyBytes + (input_.size() - consumed_) > SmtpReplyBounds.MaxBytes)
                FailOverrun(Overrun::Size, what);
            const std::size_t seen = input_.size() - consumed_;
            Fill(what);
            searchFrom = consumed_ + seen;
            continue;
        }
        const std::string_view line(input_.data() + consumed_, newline + 1 - consumed_);
        replyBytes += line.size();
        if (replyBytes > SmtpReplyBounds.MaxBytes) FailOverrun(Overrun::Size, what);
        Observe(TrafficKind::Response, line);
        std::string_view text = line.substr(0, line.size() - 1);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (!reply.empty()) reply += "\r\n";
        reply.append(text);
        consumed_ = newline + 1;
        searchFrom = consumed_;
        // "250-" goes on; "250 " or a line too short for a code ends the reply.
        if (text.size() < 4 || text[3] != '-') return reply;
    }
}

// A server that refuses in the middle of the data often says why before it closes: its reply, if one came,
// tells more than the broken connection.
void SmtpWire::FailWriting() {
    try {
        while (ReadSome()) {
        }
    } catch (const MailException&) {
        // Closed: what came before the end is still there.
    }
    const std::string_view pending = std::string_view(input_).substr(consumed_);
    if (const std::size_t newline = pending.find('\n'); newline != std::string_view::npos) {
        std::string_view line = pending.substr(0, newline);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 3 && (line[0] == '4' || line[0] == '5')) {
            Observe(TrafficKind::Response, pending.substr(0, newline + 1));
            RaiseServerReply(line, address_);
        }
    }
    FailEnded("Senden an den Server fehlgeschlagen");
}

void SmtpWire::FailEnded(const std::string& detail) const {
    throw SmtpTerminatedException("Der Server " + address_ + " hat die Verbindung beendet (" + detail + ")");
}

void SmtpWire::FailOverrun(Overrun overrun, std::string_view what) const {
    const std::string text = OverrunText(overrun, SmtpReplyBounds, stallSeconds_, {"SMTP", address_, what});
    if (overrun == Overrun::Size) throw SmtpTerminatedException(text);
    throw SocketException(text);
}

}  // namespace Varnok::Components
