#include "components/mime/AttachmentType.h"

#include "components/mime/ContentMagic.h"

#include <gio/gio.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace Varnok::Components {
namespace {

struct GFree {
    void operator()(char* text) const noexcept { g_free(text); }
};
using GText = std::unique_ptr<char, GFree>;

const AttachmentType Unknown{"application", "octet-stream", std::nullopt};

// A MIME token: what may stand on either side of the "/" in a Content-Type header.
bool IsToken(std::string_view text) {
    if (text.empty() || text.size() > 127) return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F ||
            std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// How many leading bytes are ASCII other than NUL (which GLib's validator refuses), eight at a time: most
// text is ASCII, and the validator takes a byte at a time.
std::size_t AsciiPrefix(std::string_view bytes) {
    constexpr std::uint64_t Ones = 0x0101010101010101U;
    constexpr std::uint64_t HighBits = 0x8080808080808080U;
    std::size_t at = 0;
    for (std::uint64_t word = 0; at + sizeof word <= bytes.size(); at += sizeof word) {
        std::memcpy(&word, bytes.data() + at, sizeof word);
        // A byte of 0x80 or more, or a zero byte.
        if (((word | ((word - Ones) & ~word)) & HighBits) != 0) break;
    }
    while (at < bytes.size() && bytes[at] != '\0' && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
    return at;
}

// Valid UTF-8; a sequence cut off at the end of an incomplete head counts as valid.
bool IsUtf8(std::string_view bytes, bool whole) {
    bytes.remove_prefix(AsciiPrefix(bytes));
    const char* end = nullptr;
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), &end)) return true;
    const auto valid = static_cast<std::size_t>(end - bytes.data());
    if (whole || bytes.size() - valid > 3) return false;
    // Only a lead byte and its continuation bytes may follow: the rest of the sequence lies beyond the head.
    const auto lead = static_cast<unsigned char>(bytes[valid]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    return length > bytes.size() - valid;
}

std::string Charset(std::string_view head, bool whole) {
    if (head.starts_with("\xEF\xBB\xBF")) return "utf-8";
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) return "utf-16";
    return IsUtf8(head, whole) ? "utf-8" : "windows-1252";
}

// The C0 controls that text holds; NUL and the other ones mark binary data.
bool IsTextControl(unsigned code) {
    return code == '\b' || code == '\t' || code == '\n' || code == '\v' || code == '\f' || code == '\r' ||
           code == 0x1A || code == 0x1B;  // SUB ends old DOS files, ESC starts terminal colours
}

// Whether the bytes are text in the charset named for them: what GIO's magic took for text by a few bytes
// (a "%" opens a MATLAB script) must be so throughout the head.
bool ConfirmsText(std::string_view head, bool whole, const std::string& charset) {
    if (charset == "utf-16") return true;  // its byte-order mark says so; GIO's magic sees no text there
    if (charset == "utf-8" && !IsUtf8(head, whole)) return false;  // a byte-order mark alone chose it
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && !IsTextControl(byte)) return false;
        // The five bytes Windows-1252 leaves unassigned.
        if (charset == "windows-1252" &&
            (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D))
            return false;
    }
    return true;
}

}  // namespace

AttachmentType GuessAttachmentType(const std::string& name, std::string_view head, bool whole) {
    return GuessAttachmentType(name, [&] { return AttachmentHead{std::string(head), whole}; });
}

AttachmentType GuessAttachmentType(const std::string& name, const std::function<AttachmentHead()>& readHead) {
    // The name alone first: looking into the content costs far more, and a known extension says enough.
    gboolean uncertain = TRUE;
    GText contentType;
    if (!name.empty()) contentType.reset(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
    std::optional<AttachmentHead> head;
    const bool sniffed = !contentType || uncertain || g_content_type_is_unknown(contentType.get());
    if (sniffed) {
        head = readHead();
        // Where the name says nothing, GIO's type comes from its magic, else it is text or octet-stream; a
        // text type holds only where the head confirms it. So a head that is not text and that no rule for
        // another type matches is octet-stream, without GIO comparing every rule at every offset.
        const bool nameSaysNothing = !contentType || g_content_type_is_unknown(contentType.get());
        const auto& magic = ContentMagic::Installed();
        if (nameSaysNothing && magic &&
            !ConfirmsText(head->Bytes, head->Whole, Charset(head->Bytes, head->Whole)) &&
            !magic->AnyRuleMatches(head->Bytes, false))
            return Unknown;
        contentType.reset(g_content_type_guess(name.empty() ? nullptr : name.c_str(),
                                               reinterpret_cast<const guchar*>(head->Bytes.data()),
                                               head->Bytes.size(), &uncertain));
    }
    if (!contentType) return Unknown;
    const GText mime(g_content_type_get_mime_type(contentType.get()));
    if (!mime) return Unknown;
    const std::string_view text(mime.get());
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return Unknown;
    AttachmentType type{std::string(text.substr(0, slash)), std::string(text.substr(slash + 1)),
                        std::nullopt};
    if (!IsToken(type.Type) || !IsToken(type.Subtype)) return Unknown;
    // GLib's own names for an empty or unknown file, which no mail program knows.
    if (type.Type == "application" && (type.Subtype == "x-zerosize" || type.Subtype == "x-unknown"))
        return Unknown;
    if (type.Type == "text") {
        if (!head) head = readHead();
        type.Charset = Charset(head->Bytes, head->Whole);
        // A name that says text is taken at its word; a type seen in the content only is not.
        if (sniffed && !ConfirmsText(head->Bytes, head->Whole, *type.Charset)) return Unknown;
    }
    return type;
}

}  // namespace Varnok::Components
