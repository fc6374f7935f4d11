#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Varnok {

// What a content record's attachment fields ask for: one inline attachment made from text, or files.
struct AttachmentSelection {
    struct InlineAttachment {
        std::string Name;
        std::string Bytes;  // 7-bit ASCII
    };
    std::optional<InlineAttachment> Inline;
    std::vector<std::filesystem::path> Files;  // existing files, in the order named
    std::optional<std::string> Error;          // the error text when the directory is missing
};

// attachments: the list (or the inline text); path: the directory, or "*" and the inline name.
AttachmentSelection SelectAttachments(const std::optional<std::string>& attachments,
                                      const std::optional<std::string>& path);

// One byte per character; every character outside 7-bit ASCII (a UTF-8 sequence, or a stray byte) becomes
// "?".
std::string ToSevenBitAscii(const std::string& utf8);

}  // namespace Varnok
