#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/failures/MailException.h"

namespace Varnok::Components {

// A message came whole as far as the protocol goes, but shorter than the server announced it: the server cut
// it (some hand out the header alone). The connection is still in step and the session goes on; the message
// is neither to be forwarded nor deleted.
class IncompleteMessageException final : public MailServerException {
  public:
    using MailServerException::MailServerException;
    [[nodiscard]] const char* Kind() const noexcept override { return "IncompleteMessageException"; }
};

// Whether `received` is shorter than the `announced` size (0: none announced) however the server counted its
// line ends: as CR LF, as one byte (a store of LF line ends, handed out with CR LF), a bare LF that came as
// CR LF.
[[nodiscard]] bool ShorterThanAnnounced(std::string_view received, std::int64_t announced) noexcept;

// Fails with IncompleteMessageException where `received` is shorter than announced. `message` names it for
// the text ("Die Nachricht 3", "Die Nachricht mit der UID 7").
void RequireAnnouncedSize(std::string_view received, std::int64_t announced, const std::string& message,
                          const std::string& server);

}  // namespace Varnok::Components
