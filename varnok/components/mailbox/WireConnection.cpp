#include "components/mailbox/WireConnection.h"

#include <poll.h>

#include <algorithm>

#include "components/curl/CurlFailure.h"
#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"

namespace Varnok::Components {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t ReadChunk = 64 * 1024;
// While a batch of commands is written, the replies already there are kept up to this much.
constexpr std::size_t MostAnswersWhileWriting = 16 * 1024 * 1024;

}  // namespace

WireConnection::WireConnection(CurlEasy& easy, TrafficObserver observer, long stallSeconds, WirePeer peer)
    : easy_(easy), observer_(std::move(observer)), stallSeconds_(stallSeconds), peer_(std::move(peer)) {
    if (curl_easy_getinfo(easy_.get(), CURLINFO_ACTIVESOCKET, &socket_) != CURLE_OK ||
        socket_ == CURL_SOCKET_BAD) {
        FailSocket("keine offene Verbindung");
    }
    lastData_ = Clock::now();
}

void WireConnection::Observe(TrafficKind kind, std::string_view bytes) const {
    if (!observer_) return;
    try {
        observer_(kind, bytes);
    } catch (...) {
        // An observer must not break the conversation.
    }
}

void WireConnection::Write(std::string_view commands) {
    for (std::string_view rest = commands; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
        Observe(TrafficKind::Command, rest.substr(0, length));
        rest.remove_prefix(length);
    }
    auto lastProgress = Clock::now();
    while (!commands.empty()) {
        std::size_t sent = 0;
        const CURLcode code = curl_easy_send(easy_.get(), commands.data(), commands.size(), &sent);
        if (code != CURLE_OK && code != CURLE_AGAIN) FailSocket(CurlFailureText(code));
        if (sent > 0) {
            commands.remove_prefix(sent);
            lastProgress = Clock::now();
            continue;
        }
        pollfd wait{socket_, POLLOUT | POLLIN, 0};
        const auto now = Clock::now();
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastProgress);
        if (stallSeconds_ > 0 && waited >= std::chrono::seconds(stallSeconds_)) {
            throw SocketException("Zeitüberschreitung beim " + peer_.Protocol + "-Server " + peer_.Host +
                                  ": er nimmt seit " + std::to_string(stallSeconds_) + " s keine Befehle an");
        }
        const int ready = ::poll(&wait, 1, stallSeconds_ > 0 ? 100 : 1000);
        if (ready > 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            if (input_.size() - consumed_ > MostAnswersWhileWriting) {
                bounds_ = {MostAnswersWhileWriting, 0, 0, 0};
                what_ = "die Antworten auf die Befehle";
                FailOverrun(Overrun::Size);
            }
            if (ReadSome() > 0) lastProgress = Clock::now();
        }
    }
}

void WireConnection::BeginReply(const TransferBounds& bounds, std::string what,
                                std::size_t responseLinesLimit) {
    bounds_ = bounds;
    responseLinesLimit_ = responseLinesLimit;
    what_ = std::move(what);
    replyBytes_ = 0;
    responseBytes_ = 0;
    lastData_ = Clock::now();
    pace_.Start(bounds_, stallSeconds_, lastData_);
}

std::string_view WireConnection::ReadLine(Line kind) {
    consumed_ = lineEnd_;
    if (consumed_ > ReadChunk && consumed_ * 2 > input_.size()) {
        input_.erase(0, consumed_);
        lineEnd_ = 0;
        consumed_ = 0;
    }
    std::size_t searchFrom = consumed_;
    for (;;) {
        const std::size_t newline = input_.find('\n', searchFrom);
        if (newline != std::string::npos) {
            lineEnd_ = newline + 1;
            const std::size_t length = lineEnd_ - consumed_;
            replyBytes_ += length;
            if (bounds_.MaxBytes > 0 && replyBytes_ > bounds_.MaxBytes) FailOverrun(Overrun::Size);
            Observe(kind == Line::Response ? TrafficKind::Response : TrafficKind::DataIn, LastLine());
            if (kind == Line::Response) {
                responseBytes_ += length;
                if (responseBytes_ > responseLinesLimit_) FailOverrun(Overrun::Lines);
            }
            std::string_view line(input_.data() + consumed_, newline - consumed_);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            return line;
        }
        // A line that never ends counts against the reply as it grows.
        if (bounds_.MaxBytes > 0 && replyBytes_ + (input_.size() - consumed_) > bounds_.MaxBytes)
            FailOverrun(Overrun::Size);
        searchFrom = input_.size();
        Fill();
    }
}

void WireConnection::ReadBytes(std::size_t size, std::string& into) {
    consumed_ = lineEnd_;
    if (bounds_.MaxBytes > 0 && (size > bounds_.MaxBytes || replyBytes_ + size > bounds_.MaxBytes))
        FailOverrun(Overrun::Size);
    into.reserve(into.size() + size);
    while (size > 0) {
        if (consumed_ == input_.size()) {
            input_.clear();
            consumed_ = 0;
            Fill();
        }
        const std::size_t take = std::min(size, input_.size() - consumed_);
        Observe(TrafficKind::DataIn, std::string_view(input_).substr(consumed_, take));
        into.append(input_, consumed_, take);
        consumed_ += take;
        replyBytes_ += take;
        size -= take;
    }
    lineEnd_ = consumed_;
}

void WireConnection::Fill() {
    for (;;) {
        if (ReadSome() > 0) return;
        const auto now = Clock::now();
        CheckTime(now);
        pollfd wait{socket_, POLLIN, 0};
        (void)::poll(&wait, 1, WaitMilliseconds(now));
    }
}

std::size_t WireConnection::ReadSome() {
    const std::size_t had = input_.size();
    input_.resize(had + ReadChunk);
    std::size_t got = 0;
    const CURLcode code = curl_easy_recv(easy_.get(), input_.data() + had, ReadChunk, &got);
    input_.resize(had + (code == CURLE_OK ? got : 0));
    if (code == CURLE_AGAIN) return 0;
    if (code != CURLE_OK) FailSocket(CurlFailureText(code));
    if (got == 0) FailSocket("der Server hat die Verbindung beendet");
    lastData_ = Clock::now();
    pace_.ReplyFlows(lastData_);
    pace_.Crossed(got);
    return got;
}

void WireConnection::CheckTime(Clock::time_point now) {
    if (stallSeconds_ > 0 && now - lastData_ >= std::chrono::seconds(stallSeconds_)) {
        throw SocketException("Zeitüberschreitung beim " + peer_.Protocol + "-Server " + peer_.Host +
                              ": keine Antwort seit " + std::to_string(stallSeconds_) + " s");
    }
    if (const Overrun overrun = pace_.Check(now); overrun != Overrun::None) FailOverrun(overrun);
}

// Until the nearest bound could be crossed, at most a second.
int WireConnection::WaitMilliseconds(Clock::time_point now) const {
    auto until = now + std::chrono::seconds(1);
    if (stallSeconds_ > 0) until = std::min(until, lastData_ + std::chrono::seconds(stallSeconds_));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::max<long long>(left, 1));
}

void WireConnection::FailSocket(const std::string& detail) const {
    throw SocketException("Verbindung zum " + peer_.Protocol + "-Server " + peer_.Host +
                          " fehlgeschlagen: " + detail);
}

void WireConnection::FailRefusal(std::string_view line) const {
    throw MailServerException("Der " + peer_.Protocol + "-Server " + peer_.Host +
                              " meldet einen Fehler: " + Quoted(line));
}

void WireConnection::FailOverrun(Overrun overrun) const {
    std::string text = OverrunText(overrun, bounds_, stallSeconds_, {peer_.Protocol, peer_.Host, what_});
    if (overrun == Overrun::Size || overrun == Overrun::Lines) throw MailServerException(text);
    throw SocketException(text);
}

}  // namespace Varnok::Components
