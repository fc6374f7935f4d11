#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "components/curl/CurlEasy.h"

namespace Varnok::Components {

// Whether a refusal in answer to RCPT TO is about the envelope sender rather than the recipient: an enhanced
// status of the sender's address (RFC 3463 X.1.7, X.1.8), or a reply that names the sender as the address it
// refuses ("553 5.7.1 <a@example.org>: Sender address rejected", as servers that check senders late say).
bool RefusesSender(std::string_view reply, std::string_view sender, std::string_view recipient);

// The reply to MAIL FROM, read from the traffic: a refusal is the sender's, whatever libcurl calls it.
class SenderReply {
  public:
    void Clear() noexcept;
    void Observe(TrafficKind kind, std::string_view bytes);
    [[nodiscard]] const std::optional<std::string>& Refusal() const noexcept { return refusal_; }

  private:
    bool awaiting_ = false;
    std::string reply_;
    std::optional<std::string> refusal_;
};

// The server refused the envelope sender (sender: the bare address, empty for the null sender).
[[noreturn]] void RaiseSenderRefused(std::string_view server, std::string_view sender, std::string_view reply,
                                     std::source_location where = std::source_location::current());

}  // namespace Varnok::Components
