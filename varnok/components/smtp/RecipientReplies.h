#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "components/curl/CurlEasy.h"

namespace Varnok::Components {

// Reads the server's replies from the traffic: which recipient it refused (a "RCPT TO:<x>" command and its
// reply), and the latest reply to a step of the transfer (the goodbye after a failure does not count).
class RecipientReplies {
  public:
    using RefusedHandler = std::function<void(std::string_view reply, std::string_view recipient)>;

    void Watch(RefusedHandler onRefused);
    void Observe(TrafficKind kind, std::string_view bytes);
    [[nodiscard]] std::size_t Refused() const noexcept { return refused_; }
    [[nodiscard]] const std::string& LastReply() const noexcept { return lastReply_; }

  private:
    RefusedHandler onRefused_;
    std::optional<std::string> pending_;  // the recipient whose reply is awaited
    std::string reply_;
    std::size_t refused_ = 0;
    std::string lastReply_;
    bool replyOpen_ = false;  // a multi-line reply is under way
    bool quitting_ = false;
};

// The reply without its line ends, continuation lines joined by CR LF.
std::string TrimReply(std::string_view reply);

}  // namespace Varnok::Components
