#include "components/mailbox/WireConnection.h"

#include <algorithm>

#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"

namespace Varnok::Components {
namespace {

constexpr std::size_t ReadChunk = 64 * 1024;

}  // namespace

WireConnection::WireConnection(CurlEasy& easy, TrafficObserver observer, long stallSeconds, WirePeer peer)
    : CurlWire(easy, std::move(observer), stallSeconds, std::move(peer)) {
    if (!Attached()) FailSocket("keine offene Verbindung");
}

void WireConnection::BeginReply(const TransferBounds& bounds, std::string what,
                                std::size_t responseLinesLimit) {
    // Only the counters start over; input_ keeps its bytes, since the answer to a later command of
    // the same batch may already be in it.
    responseLinesLimit_ = responseLinesLimit;
    replyBytes_ = 0;
    responseBytes_ = 0;
    StartReply(bounds, std::move(what));
}

std::string_view WireConnection::ReadLine(Line kind, End end) {
    consumed_ = lineEnd_;
    if (consumed_ > ReadChunk && consumed_ * 2 > input_.size()) {
        input_.erase(0, consumed_);
        lineEnd_ = 0;
        consumed_ = 0;
    }
    std::size_t searchFrom = consumed_;
    for (;;) {
        const std::size_t newline = input_.find('\n', searchFrom);
        if (newline != std::string::npos && end == End::CrLf &&
            (newline == consumed_ || input_[newline - 1] != '\r')) {
            searchFrom = newline + 1;
            continue;
        }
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
    // The size is tested alone first, since a huge one could wrap the sum around to a small number
    // and pass. A MaxBytes of 0 means no bound.
    if (bounds_.MaxBytes > 0 && (size > bounds_.MaxBytes || replyBytes_ + size > bounds_.MaxBytes))
        FailOverrun(Overrun::Size);
    into.reserve(into.size() + size);
    while (size > 0) {
        // Dropping the spent buffer before a refill keeps a large literal from piling up in input_
        // beside its copy in the caller's string.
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
    // The next ReadLine starts right behind these bytes; until then LastLine is empty.
    lineEnd_ = consumed_;
}

void WireConnection::FailSend(CURLcode code) {
    FailSocket(FailureText(code));
}

void WireConnection::FailReceive(CURLcode code) const {
    FailSocket(FailureText(code));
}

void WireConnection::FailClosed() const {
    FailSocket("der Server hat die Verbindung beendet");
}

void WireConnection::FailWriteStalled(std::string_view writing) const {
    throw SocketException("Zeitüberschreitung beim " + Peer().Protocol + "-Server " + Peer().Host +
                          ": er nimmt seit " + std::to_string(StallSeconds()) + " s " + std::string(writing) +
                          " an");
}

void WireConnection::FailReplyStalled() const {
    throw SocketException("Zeitüberschreitung beim " + Peer().Protocol + "-Server " + Peer().Host +
                          ": keine Antwort seit " + std::to_string(StallSeconds()) + " s");
}

void WireConnection::FailSocket(const std::string& detail) const {
    throw SocketException("Verbindung zum " + Peer().Protocol + "-Server " + Peer().Host +
                          " fehlgeschlagen: " + detail);
}

void WireConnection::FailRefusal(std::string_view line) const {
    throw MailServerException("Der " + Peer().Protocol + "-Server " + Peer().Host +
                              " meldet einen Fehler: " + Quoted(line));
}

void WireConnection::FailOutOfStep(std::string_view line, std::string_view due) const {
    throw MailServerException("Der " + Peer().Protocol + "-Server " + Peer().Host +
                              " antwortet außer der Reihe: für " + what_ + " kam „" + Quoted(line) +
                              "“, wo " + std::string(due) + " stehen muss; die Verbindung wurde beendet");
}

void WireConnection::RaiseOverrun(Overrun overrun, const std::string& text) const {
    // Too many bytes or response lines count as the server's error, other overruns as a failed
    // connection.
    if (overrun == Overrun::Size || overrun == Overrun::Lines) throw MailServerException(text);
    throw SocketException(text);
}

}  // namespace Varnok::Components
