/*
 * Builds the MIME part of a base64 attachment, by one of three routes. AttachmentPart makes a new
 * GMime part, RetypeAttachmentPart turns an existing one into the next attachment's, and
 * PlainAttachmentHeaders writes the headers as text without any GMime object. The text route takes
 * only names that need no quoting, encoding or folding, and returns an empty string otherwise, so
 * its result must be checked before use.
 */
#include "components/mime/AttachmentPart.h"

#include <algorithm>
#include <string_view>

namespace Varnok::Components {
namespace {

// A name with a line break or another control character could end a header line: those become blanks.
std::string SafeFileName(const std::string& name) {
    // Each such byte is replaced by one blank, so "a\r\nb" becomes "a", two blanks and "b". Bytes
    // from 0x80 up stay, which keeps UTF-8 names whole.
    std::string out = name;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return out;
}

// GMime's limit for a header line before it folds, with room to spare.
constexpr std::size_t PlainLineLength = 76;

// Letters, digits, ".", "-" and "_": a parameter value GMime writes as it is.
bool IsPlainName(std::string_view name) {
    // all_of is true for an empty range, so the empty name is ruled out first.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_';
    });
}

}  // namespace

std::string PlainAttachmentHeaders(const AttachmentType& type, const std::string& name) {
    if (!IsPlainName(name) || (type.Charset && !IsPlainName(*type.Charset))) return {};
    std::string contentType = "Content-Type: " + type.Type + "/" + type.Subtype;
    if (type.Charset) contentType += "; charset=" + *type.Charset;
    contentType += "; name=" + name;
    const std::string disposition = "Content-Disposition: attachment; filename=" + name;
    // The disposition line has 42 characters before the name, so a name of 34 just fits into 76
    // and one of 35 gives the empty result.
    if (contentType.size() > PlainLineLength || disposition.size() > PlainLineLength) return {};
    return contentType + "\r\n" + disposition + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
}

GObjectPtr<GMimeObject> AttachmentPart(const AttachmentType& type, const std::string& name,
                                       GMimeDataWrapper* content) {
    GObjectPtr<GMimePart> part(g_mime_part_new_with_type(type.Type.c_str(), type.Subtype.c_str()));
    if (type.Charset)
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", type.Charset->c_str());
    g_mime_part_set_content(part.get(), content);
    g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
    if (!name.empty()) g_mime_part_set_filename(part.get(), SafeFileName(name).c_str());
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
    // Hands the one reference over to the returned pointer; its count does not change.
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

void RetypeAttachmentPart(GMimeObject* object, const AttachmentType& type, const std::string& name,
                          GMimeDataWrapper* content) {
    // A fresh type rather than an edited one, so no charset of the previous attachment stays
    // behind.
    GObjectPtr<GMimeContentType> contentType(
        g_mime_content_type_new(type.Type.c_str(), type.Subtype.c_str()));
    if (type.Charset) g_mime_content_type_set_parameter(contentType.get(), "charset", type.Charset->c_str());
    g_mime_object_set_content_type(object, contentType.get());
    g_mime_part_set_content(GMIME_PART(object), content);
    // Must come after the new content type is set: GMime writes the name both to the disposition
    // and to the type's "name" parameter, which the fresh type lacks.
    g_mime_part_set_filename(GMIME_PART(object), SafeFileName(name).c_str());
}

}  // namespace Varnok::Components
