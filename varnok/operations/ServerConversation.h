#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "components/PasswordMask.h"

namespace Varnok {

// What client and server said during one connection check: each captured unit as ASCII (a byte above 127
// becomes "?"), followed by CR LF. The record's password never stands in it, in any encoding.
class ServerConversation {
  public:
    enum class Direction { Sent, Received };

    ServerConversation(const std::optional<std::string>& user, const std::optional<std::string>& password);

    void Capture(std::string_view bytes, Direction direction);
    // The conversation as the error text carries it.
    [[nodiscard]] const std::string& Text() const noexcept { return text_; }
    // The same for the trace, every line marked with who said it: "C: " we, "S: " the server.
    [[nodiscard]] const std::string& TraceText() const noexcept { return traceText_; }
    // The client's own log in place of an empty capture, password masked the same way.
    [[nodiscard]] std::string Masked(std::string_view clientLog) const { return mask_.Apply(clientLog); }
    // A failed check's whole text: the masked reason, the parameters, then the capture, or the client's own
    // log (absent when there is no client) where nothing was captured. Never throws: at worst the reason.
    [[nodiscard]] std::string CompletedFailure(
        const std::string& reason, const std::string& summary,
        const std::function<std::optional<std::string>()>& clientLog) const noexcept;

  private:
    Components::PasswordMask mask_;
    std::string text_;
    std::string traceText_;
};

// One unit read byte by byte as ASCII.
std::string AsciiUnit(std::string_view bytes);

// A failed check's text: the reason, then the parameters, then the conversation once where there is one.
std::string CompletedErrorText(const std::string& reason, const std::string& summary,
                               const std::optional<std::string>& conversation);

}  // namespace Varnok
