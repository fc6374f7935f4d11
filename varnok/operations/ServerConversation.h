#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Varnok {

// What client and server said during one connection check: each captured unit as ASCII (a byte above 127
// becomes "?"), followed by CR LF. A unit of more than a few kilobytes keeps its start and a note, and a long
// conversation its latest 64 KiB or more, after a line "[...]". The clients hand the units over with the
// credential already masked where the conversation carried it, as they keep their own log.
class ServerConversation {
  public:
    enum class Direction { Sent, Received };

    void Capture(std::string_view bytes, Direction direction);
    // The conversation as the error text carries it.
    [[nodiscard]] const std::string& Text() const noexcept { return text_; }
    // The same for the trace, every line marked with who said it: "C: " we, "S: " the server.
    [[nodiscard]] const std::string& TraceText() const noexcept { return traceText_; }
    // A failed check's whole text: the reason, the parameters, then the capture, or the client's own log
    // (absent when there is no client) where nothing was captured. Never throws: at worst the reason.
    [[nodiscard]] std::string CompletedFailure(
        const std::string& reason, const std::string& summary,
        const std::function<std::optional<std::string>()>& clientLog) const noexcept;

  private:
    std::string text_;
    std::string traceText_;
};

// One unit read byte by byte as ASCII.
std::string AsciiUnit(std::string_view bytes);

// A failed check's text: the reason, then the parameters, then the conversation once where there is one.
std::string CompletedErrorText(const std::string& reason, const std::string& summary,
                               const std::optional<std::string>& conversation);

}  // namespace Varnok
