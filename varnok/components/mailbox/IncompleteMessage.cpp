#include "components/mailbox/IncompleteMessage.h"

#include <cstddef>

namespace Varnok::Components {

bool ShorterThanAnnounced(std::string_view received, std::int64_t announced) noexcept {
    if (announced <= 0) return false;
    // At most as long as the server may have counted it: every bare LF as CR LF.
    std::uint64_t counted = received.size();
    for (std::size_t at = received.find('\n'); at != std::string_view::npos;
         at = received.find('\n', at + 1)) {
        if (at == 0 || received[at - 1] != '\r') ++counted;
    }
    return counted < static_cast<std::uint64_t>(announced);
}

void RequireAnnouncedSize(std::string_view received, std::int64_t announced, const std::string& message,
                          const std::string& server) {
    if (!ShorterThanAnnounced(received, announced)) return;
    throw IncompleteMessageException(message + " kam vom " + server + " kürzer an, als er angekündigt hat (" +
                                     std::to_string(received.size()) + " statt " + std::to_string(announced) +
                                     " Bytes)");
}

}  // namespace Varnok::Components
