#pragma once

#include <string>

#include "components/mime/AttachmentType.h"
#include "components/mime/GMime.h"

namespace Varnok::Components {

// An attachment's part as it goes out: its type (and the charset of text), "attachment" with the file name
// shown to the recipient (none where the name is empty), the content base64-encoded.
GObjectPtr<GMimeObject> AttachmentPart(const AttachmentType& type, const std::string& name,
                                       GMimeDataWrapper* content);

// The same part made over for the next attachment (its name not empty): a new type, name and content, the
// rest kept; GMime writes it exactly as a part made for that attachment, and makes no new headers for it.
void RetypeAttachmentPart(GMimeObject* part, const AttachmentType& type, const std::string& name,
                          GMimeDataWrapper* content);

// The headers GMime writes for that part, the blank line after them included, where the name is a plain token
// and no line needs folding: written as text, they spare the part object's making over, which costs more than
// the rest of a small part. Empty where GMime would quote, encode or fold.
std::string PlainAttachmentHeaders(const AttachmentType& type, const std::string& name);

}  // namespace Varnok::Components
