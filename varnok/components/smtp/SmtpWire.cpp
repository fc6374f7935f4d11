#include "components/smtp/SmtpWire.h"

#include "components/curl/CurlFailure.h"
#include "components/failures/MailException.h"
#include "components/smtp/SmtpFailure.h"

namespace Varnok::Components {

SmtpWire::SmtpWire(CurlEasy& easy, TrafficObserver observer, long stallSeconds, std::string address)
    : CurlWire(easy, std::move(observer), stallSeconds, {"SMTP", std::move(address)}) {
    // Without an open connection on the handle the constructor throws, so no object exists that
    // cannot speak.
    if (!Attached()) FailEnded("keine offene Verbindung");
}

void SmtpWire::WriteData(std::string_view data) {
    // Observed before the write, so the trace also holds a chunk whose sending then fails.
    Observe(TrafficKind::DataOut, data);
    WriteAll(data, "keine Daten");
}

std::string SmtpWire::ReadReply(std::string_view what) {
    // Handed-out bytes are dropped only once they are more than half the buffer: 600 of 1000 are
    // erased, 400 of 1000 stay. What has to move is thus smaller than what goes.
    if (consumed_ > 0 && consumed_ * 2 > input_.size()) {
        input_.erase(0, consumed_);
        consumed_ = 0;
    }
    StartReply(SmtpReplyBounds, std::string(what));
    std::string reply;
    std::size_t replyBytes = 0;
    std::size_t searchFrom = consumed_;
    for (;;) {
        const std::size_t newline = input_.find('\n', searchFrom);
        if (newline == std::string::npos) {
            // A line that never ends counts against the reply as it grows.
            if (replyBytes + (input_.size() - consumed_) > SmtpReplyBounds.MaxBytes)
                FailOverrun(Overrun::Size);
            // No newline up to here, so the next search starts at the bytes that follow.
            searchFrom = input_.size();
            Fill();
            continue;
        }
        const std::string_view line(input_.data() + consumed_, newline + 1 - consumed_);
        replyBytes += line.size();
        if (replyBytes > SmtpReplyBounds.MaxBytes) FailOverrun(Overrun::Size);
        Observe(TrafficKind::Response, line);
        std::string_view text = line.substr(0, line.size() - 1);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (!reply.empty()) reply += "\r\n";
        reply.append(text);
        // Moved before the return, so that a further reply already in input_ stays for the next
        // call.
        consumed_ = newline + 1;
        searchFrom = consumed_;
        // "250-" goes on; "250 " or a line too short for a code ends the reply.
        if (text.size() < 4 || text[3] != '-') return reply;
    }
}

// A server that refuses in the middle of the data often says why before it closes or resets the connection:
// its reply, if one came, tells more than the broken connection, whichever way the break shows.
void SmtpWire::FailSend(CURLcode code) {
    draining_ = true;
    try {
        while (ReadSome() > 0) {
        }
    } catch (const MailException&) {
        // Closed: what came before the end is still there.
    }
    draining_ = false;
    RaiseLastRefusal();
    FailEnded(Detail(code, "Senden an den Server fehlgeschlagen"));
}

void SmtpWire::FailReceive(CURLcode code) const {
    RaiseLastRefusal();
    FailEnded(Detail(code, "Lesen vom Server fehlgeschlagen"));
}

void SmtpWire::FailClosed() const {
    RaiseLastRefusal();
    FailEnded("die Gegenseite hat die Verbindung geschlossen");
}

// The last whole line that came before the end, where it is a refusal: what the server said as it closed.
void SmtpWire::RaiseLastRefusal() const {
    if (draining_) return;  // FailSend raises it once it has read all there is
    const std::string_view pending = std::string_view(input_).substr(consumed_);
    const std::size_t end = pending.rfind('\n');
    if (end == std::string_view::npos) return;
    const std::size_t before = end == 0 ? std::string_view::npos : pending.rfind('\n', end - 1);
    const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
    const std::string_view whole = pending.substr(start, end + 1 - start);
    std::string_view line = whole.substr(0, whole.size() - 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 3 && (line[0] == '4' || line[0] == '5')) {
        // Shown with whatever came before it, so the conversation holds the server's words as they came.
        Observe(TrafficKind::Response, pending.substr(0, end + 1));
        RaiseServerReply(line, Address());
    }
}

// A reset says more than that a read or a write failed.
std::string SmtpWire::Detail(CURLcode code, const char* plain) const {
    std::string text = FailureText(code);
    return text == CurlFailureText(code) ? std::string(plain) : text;
}

void SmtpWire::FailWriteStalled(std::string_view writing) const {
    throw SocketException("Zeitüberschreitung: der Server " + Address() + " nimmt seit " +
                          std::to_string(StallSeconds()) + " s " + std::string(writing) + " an");
}

void SmtpWire::FailReplyStalled() const {
    throw SocketException("Zeitüberschreitung: der Server " + Address() + " hat nicht rechtzeitig " +
                          "geantwortet (keine Antwort seit " + std::to_string(StallSeconds()) + " s auf " +
                          what_ + ")");
}

// An oversized reply throws the same type as a closed connection, the other overruns the type of
// the stalls.
void SmtpWire::RaiseOverrun(Overrun overrun, const std::string& text) const {
    if (overrun == Overrun::Size) throw SmtpTerminatedException(text);
    throw SocketException(text);
}

void SmtpWire::FailEnded(const std::string& detail) const {
    throw SmtpTerminatedException("Der Server " + Address() + " hat die Verbindung beendet (" + detail + ")");
}

}  // namespace Varnok::Components
