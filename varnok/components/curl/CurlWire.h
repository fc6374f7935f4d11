#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "components/curl/CurlEasy.h"
#include "components/curl/TransferBounds.h"

namespace Varnok::Components {

// Who is spoken to, for the failure texts: "POP3" and the host, "SMTP" and host:port.
struct WirePeer {
    std::string Protocol;
    std::string Host;
};

// The connection that libcurl opened, secured and logged in (connect-only), read and written by a protocol's
// own code without blocking. A write reads what the server answers meanwhile, so a server that answers a long
// batch while it reads it never waits for us; a wait for a reply is bounded in size and time as libcurl's own
// transfers are, and 6 s (the stall time-out) without a byte either way is a time-out. What the texts say and
// which failure kinds they throw is the protocol's: the Fail hooks throw.
class CurlWire {
  public:
    CurlWire(const CurlWire&) = delete;
    CurlWire& operator=(const CurlWire&) = delete;
    CurlWire(CurlWire&&) = delete;
    CurlWire& operator=(CurlWire&&) = delete;
    virtual ~CurlWire() = default;

    [[nodiscard]] const WirePeer& Peer() const noexcept { return peer_; }

  protected:
    CurlWire(CurlEasy& easy, TrafficObserver observer, long stallSeconds, WirePeer peer);

    // False where libcurl holds no open connection.
    [[nodiscard]] bool Attached() const noexcept { return socket_ != CURL_SOCKET_BAD; }
    [[nodiscard]] long StallSeconds() const noexcept { return stallSeconds_; }
    void Observe(TrafficKind kind, std::string_view bytes) const;
    // Whole command lines, each shown to the observer, written in one go.
    void WriteCommands(std::string_view commands);
    // All of `bytes`; `writing` names them for the stall text ("keine Befehle").
    void WriteAll(std::string_view bytes, std::string_view writing);
    // The bounds of the next reply and what it answers ("einen Nachrichtenkopf"); its clock starts now.
    void StartReply(const TransferBounds& bounds, std::string what);
    // Appends what the server sent to the input: how much, 0 where nothing was there.
    std::size_t ReadSome();
    // Reads at least one byte, waiting within the reply's bounds.
    void Fill();
    // The reply crossed one of its bounds.
    [[noreturn]] void FailOverrun(Overrun overrun) const;
    // Why a send or a receive failed, in German, with what the handle knows beyond the code (a reset).
    [[nodiscard]] std::string FailureText(CURLcode code) const { return easy_.ErrorText(code); }

    std::string input_;
    std::size_t consumed_ = 0;  // input before this is read
    TransferBounds bounds_;     // of the current reply
    std::string what_;          // what the current reply answers

  private:
    [[noreturn]] virtual void FailSend(CURLcode code) = 0;
    [[noreturn]] virtual void FailReceive(CURLcode code) const = 0;
    [[noreturn]] virtual void FailClosed() const = 0;
    [[noreturn]] virtual void FailWriteStalled(std::string_view writing) const = 0;
    [[noreturn]] virtual void FailReplyStalled() const = 0;
    // The text of an overrun, thrown as the protocol throws it.
    [[noreturn]] virtual void RaiseOverrun(Overrun overrun, const std::string& text) const = 0;

    CurlEasy& easy_;
    TrafficObserver observer_;
    long stallSeconds_;
    WirePeer peer_;
    curl_socket_t socket_ = CURL_SOCKET_BAD;
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): a heap block left uncleared
    std::unique_ptr<char[]> chunk_;  // what one read takes
    std::chrono::steady_clock::time_point lastData_;
    TransferPace pace_;  // over the bytes received for the current reply
};

}  // namespace Varnok::Components
