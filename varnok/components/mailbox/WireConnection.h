#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "components/curl/CurlWire.h"

namespace Varnok::Components {

// A logged-in connection that libcurl opened (connect, TLS, login) and that our own code speaks on: commands
// written whole, several at once where the server allows it, replies read line by line. Every reply is
// bounded in size and time as libcurl's own transfers are: at most its bound's bytes, no longer than its base
// time and a second per EarnBytes, no slower than the floor once it flows, and no silence longer than the
// stall time-out. Every command and reply reaches the observer as libcurl's traffic does. A failure throws
// the mailbox failure kinds; the connection is then of no further use.
class WireConnection final : public CurlWire {
  public:
    WireConnection(CurlEasy& easy, TrafficObserver observer, long stallSeconds, WirePeer peer);

    // Writes the commands (whole lines) in one go. What the server answers meanwhile is read into the input,
    // so a server that answers a long batch while it reads it never waits for us.
    void Write(std::string_view commands) { WriteCommands(commands); }

    // The bounds of the next reply and what it answers ("einen Nachrichtenkopf"); its clock starts here. A
    // reply whose response lines are its data (an IMAP listing) may have them up to its whole bound.
    void BeginReply(const TransferBounds& bounds, std::string what,
                    std::size_t responseLinesLimit = ResponseLinesLimit);
    // What a line of a reply is: a response line (status, untagged, tagged), which the observer gets as such
    // and which counts against libcurl's own bound on response lines, or a line of data.
    enum class Line { Response, Data };
    // Where a line ends: at any LF (a CR before it cut off too), or only at CR LF, a bare LF being part of
    // the line (POP3, whose replies carry the mail's lines: a bare LF in a mail must not end a line there).
    enum class End { Lf, CrLf };
    // The next line of the reply, its line end cut off; valid until the next call.
    std::string_view ReadLine(Line kind, End end = End::Lf);
    // The next `size` bytes of the reply as they are (an IMAP literal), appended to `into`; checked against
    // the bound before any of it is held.
    void ReadBytes(std::size_t size, std::string& into);
    // The line ReadLine handed out last, with its line end, as it crossed.
    [[nodiscard]] std::string_view LastLine() const noexcept {
        return std::string_view(input_).substr(consumed_, lineEnd_ - consumed_);
    }
    // The server refused what it was asked: "Der POP3-Server ... meldet einen Fehler: -ERR ...".
    [[noreturn]] void FailRefusal(std::string_view line) const;
    // The server answered out of step: `line` came where `due` ("die Statuszeile (+OK oder -ERR)") had to
    // stand. What follows can no longer be told apart from what a mail holds.
    [[noreturn]] void FailOutOfStep(std::string_view line, std::string_view due) const;

  private:
    [[noreturn]] void FailSend(CURLcode code) override;
    [[noreturn]] void FailReceive(CURLcode code) const override;
    [[noreturn]] void FailClosed() const override;
    [[noreturn]] void FailWriteStalled(std::string_view writing) const override;
    [[noreturn]] void FailReplyStalled() const override;
    [[noreturn]] void RaiseOverrun(Overrun overrun, const std::string& text) const override;
    [[noreturn]] void FailSocket(const std::string& detail) const;

    std::size_t lineEnd_ = 0;        // the line handed out last ends here
    std::size_t replyBytes_ = 0;     // of the current reply, line ends included
    std::size_t responseBytes_ = 0;  // of its response lines
    std::size_t responseLinesLimit_ = ResponseLinesLimit;
};

}  // namespace Varnok::Components
