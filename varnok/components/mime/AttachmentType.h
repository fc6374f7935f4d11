#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Varnok::Components {

// The content type an attachment is sent with, so mail programs can show it.
struct AttachmentType {
    std::string Type;                    // "application"
    std::string Subtype;                 // "pdf"
    std::optional<std::string> Charset;  // for text only
};

// How many leading bytes of a file the guess looks at.
inline constexpr std::size_t AttachmentHeadBytes = std::size_t{64} * 1024;

// An attachment's first bytes; whole when they are the entire content.
struct AttachmentHead {
    std::string Bytes;
    bool Whole = false;
};

// From the file's name, through GLib's shared MIME database; the first bytes are read (readHead) and looked
// into only where the name says nothing certain, and for the charset of text. Unknown content stays
// application/octet-stream. Text gets the charset its bytes show: UTF-8 (or UTF-16 by its byte-order mark),
// else Windows-1252. A text type seen in the content alone holds only where the head is text in that charset
// (no NUL, no control bytes that text never holds, no byte Windows-1252 leaves unassigned).
AttachmentType GuessAttachmentType(const std::string& name, const std::function<AttachmentHead()>& readHead);
AttachmentType GuessAttachmentType(const std::string& name, std::string_view head, bool whole);

}  // namespace Varnok::Components
