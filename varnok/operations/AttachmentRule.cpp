#include "operations/AttachmentRule.h"

#include <system_error>

#include "components/system/Utf8Path.h"

namespace Varnok {
namespace {

constexpr const char* WhiteSpace = " \t\r\n\v\f";

// Text of nothing but white space gives an empty string.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(WhiteSpace);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(WhiteSpace);
    return text.substr(first, last - first + 1);
}

// Length of the UTF-8 sequence a lead byte starts, or 1 for a byte that starts none.
std::size_t SequenceLength(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    // A sequence cut off by the end of the text, or broken by a wrong byte, counts as one byte: C3
    // A4 has length 2, C3 41 has length 1, so the 41 is kept as a letter.
    if (at + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0U) != 0x80U) return 1;
    }
    return length;
}

// Empty items are kept: "a;|b" gives "a", "" and "b", and an empty list gives one empty item.
std::vector<std::string> SplitItems(const std::string& list) {
    std::vector<std::string> items;
    std::string item;
    for (char c : list) {
        if (c == ';' || c == '|') {
            items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    items.push_back(item);
    return items;
}

}  // namespace

// One '?' stands for a whole UTF-8 sequence, not for each of its bytes.
std::string ToSevenBitAscii(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
        } else {
            out += '?';
            i += SequenceLength(utf8, i);
        }
    }
    return out;
}

AttachmentSelection SelectAttachments(const std::optional<std::string>& attachments,
                                      const std::optional<std::string>& path) {
    AttachmentSelection selection;
    if (!attachments || attachments->empty()) return selection;
    const std::string directory = Trim(path.value_or(""));

    if (!directory.empty() && directory.front() == '*') {
        const auto name = directory.find_first_not_of('*');
        selection.Inline = AttachmentSelection::InlineAttachment{
            name == std::string::npos ? std::string() : directory.substr(name),
            ToSevenBitAscii(*attachments)};
        return selection;
    }

    std::error_code ec;
    if (!directory.empty() && !std::filesystem::is_directory(Components::Utf8Path(directory), ec)) {
        selection.Error =
            "Attachment-Pfad ist angegeben, aber das Verzeichnis: " + directory + " existiert nicht";
        return selection;
    }

    for (const auto& raw : SplitItems(Trim(*attachments))) {
        const std::string item = Trim(raw);
        if (item.empty()) continue;  // names the directory itself
        const std::filesystem::path file = Components::Utf8Path(directory) / Components::Utf8Path(item);
        if (std::filesystem::is_regular_file(file, ec)) selection.Files.push_back(file);
    }
    return selection;
}

}  // namespace Varnok
