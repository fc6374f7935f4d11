#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Varnok::Components {

// What a header block says about its subject when no decoding is needed: every field line well formed and
// one Subject field of plain printable ASCII without encoded words. Read as GMime reads it (unfolded,
// trimmed), without building a message for it.
struct PlainSubject {
    bool Decided = false;                // false: the header needs GMime
    std::optional<std::string> Subject;  // absent: no Subject field
};

// `header` may run on into the body; the first empty line ends the header.
PlainSubject ReadPlainSubject(std::string_view header);

}  // namespace Varnok::Components
