#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "components/curl/CurlEasy.h"
#include "components/curl/TransferBounds.h"

namespace Varnok::Components {

// The SMTP connection that libcurl opened, secured and logged in (connect-only), spoken on by our own code:
// the envelope, the message data and the goodbye. Every reply is bounded in size and time as a mailbox
// reply is; 6 s (the stall time-out) without a byte either way is a time-out, not 6 s in all. What crosses
// reaches the observer as libcurl's traffic does: commands and replies line by line, data by the chunk.
// A failure throws the SMTP failure kinds; the connection is then of no further use.
class SmtpWire {
  public:
    SmtpWire(CurlEasy& easy, TrafficObserver observer, long stallSeconds, std::string address);

    // Whole command lines, written in one go; replies that come meanwhile are kept for ReadReply.
    void WriteCommands(std::string_view commands);
    // Message data as it stands (already dot-stuffed).
    void WriteData(std::string_view data);
    // The next whole reply (continuation lines "250-" joined by CR LF), without its last line end. `what`
    // names the step it answers, for the texts ("die Antwort auf RCPT TO").
    std::string ReadReply(std::string_view what);

    [[nodiscard]] const std::string& Address() const noexcept { return address_; }

  private:
    void Write(std::string_view bytes, const char* stalled);
    bool ReadSome();  // false: nothing there yet
    void Fill(std::string_view what);
    [[noreturn]] void FailWriting();
    [[noreturn]] void FailEnded(const std::string& detail) const;
    [[noreturn]] void FailOverrun(Overrun overrun, std::string_view what) const;
    void Observe(TrafficKind kind, std::string_view bytes) const;

    CurlEasy& easy_;
    TrafficObserver observer_;
    long stallSeconds_;
    std::string address_;
    curl_socket_t socket_ = CURL_SOCKET_BAD;
    std::string input_;
    std::size_t consumed_ = 0;
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): a heap block left uncleared
    std::unique_ptr<char[]> chunk_;  // what one read takes
    std::chrono::steady_clock::time_point lastData_;
    TransferPace pace_;
};

// What one reply may take: a real one is a few lines of at most 512 bytes.
inline constexpr TransferBounds SmtpReplyBounds{64 * 1024, 60, 64 * 1024, 1024};

}  // namespace Varnok::Components
