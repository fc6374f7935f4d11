#include "components/mime/HeaderSubject.h"

#include <memory>
#include <string_view>
#include <vector>

#include "components/mime/AddressHeaders.h"
#include "components/mime/GMime.h"

namespace Varnok::Components {
namespace {

struct ParserOptionsFree {
    void operator()(GMimeParserOptions* options) const noexcept { g_mime_parser_options_free(options); }
};

// Unencoded 8-bit header text is read as UTF-8 where it is valid, else byte by byte as Windows-1252,
// as the host boundary reads its strings.
std::unique_ptr<GMimeParserOptions, ParserOptionsFree> HeaderOptions() {
    std::unique_ptr<GMimeParserOptions, ParserOptionsFree> options(g_mime_parser_options_new());
    // GMime takes a null-terminated C array.
    static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};  // NOLINT(modernize-avoid-c-arrays)
    g_mime_parser_options_set_fallback_charsets(options.get(), fallback);
    return options;
}

struct GFree {
    void operator()(char* text) const noexcept { g_free(text); }
};
using GText = std::unique_ptr<char, GFree>;

struct WordGap {
    std::size_t End;   // just after a padded base64 word
    std::size_t Next;  // where the next encoded word begins
};

// GMime joins the payloads of adjacent encoded words before decoding them, and the padding of a base64 word
// ends that decoding: every word after it would be lost. Such a word is therefore decoded on its own.
std::vector<WordGap> GapsAfterPaddedWords(std::string_view value) {
    std::vector<WordGap> gaps;
    std::size_t at = 0;
    while ((at = value.find("=?", at)) != std::string_view::npos) {
        const std::size_t charsetEnd = value.find('?', at + 2);
        if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= value.size() ||
            value[charsetEnd + 2] != '?') {
            at += 2;
            continue;
        }
        const std::size_t payloadEnd = value.find("?=", charsetEnd + 3);
        if (payloadEnd == std::string_view::npos) break;
        const std::size_t end = payloadEnd + 2;
        const char encoding = value[charsetEnd + 1];
        const bool padded = (encoding == 'B' || encoding == 'b') && payloadEnd > charsetEnd + 3 &&
                            value[payloadEnd - 1] == '=';
        std::size_t next = end;
        while (next < value.size() && (value[next] == ' ' || value[next] == '\t')) ++next;
        if (padded && value.substr(next, 2) == "=?") gaps.push_back({end, next});
        at = end;
    }
    return gaps;
}

std::optional<std::string> SubjectOf(GMimeMessage* message, GMimeParserOptions* options) {
    const char* decoded = g_mime_message_get_subject(message);
    if (decoded == nullptr) return std::nullopt;
    GMimeHeader* header =
        g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(message)), "Subject");
    const char* raw = header != nullptr ? g_mime_header_get_raw_value(header) : nullptr;
    if (raw == nullptr) return decoded;
    const GText unfolded(g_mime_utils_header_unfold(raw));
    const std::string_view value = unfolded ? std::string_view(unfolded.get()) : std::string_view();
    const std::vector<WordGap> gaps = GapsAfterPaddedWords(value);
    if (gaps.empty()) return decoded;
    std::string subject;
    std::size_t from = 0;
    const auto decodePart = [&](std::size_t to) {
        const std::string part(value.substr(from, to - from));
        const GText text(g_mime_utils_header_decode_text(options, part.c_str()));
        if (text) subject += text.get();
    };
    for (const WordGap& gap : gaps) {
        decodePart(gap.End);
        from = gap.Next;  // white space between two encoded words is no part of the text
    }
    decodePart(value.size());
    return subject;
}

// A CR that ends no line is white space, as the info-mail rule reads it: GMime drops it, which joins the
// words around it ("x\rid:5" would read as "xid:5").
void BareCarriageReturnsAsSpaces(std::string& header) {
    for (std::size_t at = header.find('\r'); at != std::string::npos; at = header.find('\r', at + 1)) {
        if (at + 1 == header.size() || header[at + 1] != '\n') header[at] = ' ';
    }
}

}  // namespace

std::optional<std::string> DecodedSubject(std::string_view content) {
    EnsureGMime();
    // GMime decodes RFC 2047 words in any charset and unfolds the header. Only the subject is read: the
    // parser sees neither the body nor the address fields, which a sender may have made as deep as they are
    // long.
    std::string header = HeaderBlockForParsing(content, AddressFields::Drop);
    BareCarriageReturnsAsSpaces(header);
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(header.data(), header.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    const auto options = HeaderOptions();
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options.get()));
    if (!message) return std::nullopt;
    return SubjectOf(message.get(), options.get());
}

}  // namespace Varnok::Components
