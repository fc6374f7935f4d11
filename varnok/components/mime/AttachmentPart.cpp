/*
 * Builds a MIME attachment part, or refits an existing one to another file. AttachmentPart sets
 * the disposition and the base64 encoding, and RetypeAttachmentPart relies on both, replacing only
 * type, content and file name.
 */
#include "components/mime/AttachmentPart.h"

namespace Varnok::Components {
namespace {

// A name with a line break or another control character could end a header line: those become blanks.
std::string SafeFileName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        // Plain char may be signed; the bytes of a UTF-8 umlaut would then be negative, count as
        // below 0x20 and be lost. A name "a\r\nb" comes out with two blanks between the letters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return out;
}

}  // namespace

GObjectPtr<GMimeObject> AttachmentPart(const AttachmentType& type, const std::string& name,
                                       GMimeDataWrapper* content) {
    GObjectPtr<GMimePart> part(g_mime_part_new_with_type(type.Type.c_str(), type.Subtype.c_str()));
    if (type.Charset)
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", type.Charset->c_str());
    g_mime_part_set_content(part.get(), content);
    g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
    if (!name.empty()) g_mime_part_set_filename(part.get(), SafeFileName(name).c_str());
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

void RetypeAttachmentPart(GMimeObject* object, const AttachmentType& type, const std::string& name,
                          GMimeDataWrapper* content) {
    // A fresh content type carries no parameters, so the charset of an earlier text attachment
    // cannot stick to, say, an image.
    GObjectPtr<GMimeContentType> contentType(
        g_mime_content_type_new(type.Type.c_str(), type.Subtype.c_str()));
    if (type.Charset) g_mime_content_type_set_parameter(contentType.get(), "charset", type.Charset->c_str());
    g_mime_object_set_content_type(object, contentType.get());
    g_mime_part_set_content(GMIME_PART(object), content);
    g_mime_part_set_filename(GMIME_PART(object), SafeFileName(name).c_str());
}

}  // namespace Varnok::Components
