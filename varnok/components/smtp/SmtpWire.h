#pragma once

#include <string>
#include <string_view>

#include "components/curl/CurlWire.h"

namespace Varnok::Components {

// The SMTP connection that libcurl opened, secured and logged in, spoken on by our own code: the envelope,
// the message data and the goodbye. Every reply is bounded in size and time as a mailbox reply is. What
// crosses reaches the observer as libcurl's traffic does: commands and replies line by line, data by the
// chunk. A failure throws the SMTP failure kinds; the connection is then of no further use.
class SmtpWire final : public CurlWire {
  public:
    SmtpWire(CurlEasy& easy, TrafficObserver observer, long stallSeconds, std::string address);

    // Whole command lines, written in one go; replies that come meanwhile are kept for ReadReply.
    using CurlWire::WriteCommands;
    // Message data as it stands (already dot-stuffed).
    void WriteData(std::string_view data);
    // The next whole reply (continuation lines "250-" joined by CR LF), without its last line end. `what`
    // names the step it answers, for the texts ("die Antwort auf RCPT TO").
    std::string ReadReply(std::string_view what);

    [[nodiscard]] const std::string& Address() const noexcept { return Peer().Host; }

  private:
    [[noreturn]] void FailSend(CURLcode code) override;
    [[noreturn]] void FailReceive(CURLcode code) const override;
    [[noreturn]] void FailClosed() const override;
    [[noreturn]] void FailWriteStalled(std::string_view writing) const override;
    [[noreturn]] void FailReplyStalled() const override;
    [[noreturn]] void RaiseOverrun(Overrun overrun, const std::string& text) const override;
    [[noreturn]] void FailEnded(const std::string& detail) const;
    // Throws the server's refusal where the last whole line it sent is one.
    void RaiseLastRefusal() const;
    [[nodiscard]] std::string Detail(CURLcode code, const char* plain) const;

    bool draining_ = false;  // FailSend reads what is left before it says why
};

// What one reply may take: a real one is a few lines of at most 512 bytes.
inline constexpr TransferBounds SmtpReplyBounds{64 * 1024, 60, 64 * 1024, 1024};

}  // namespace Varnok::Components
