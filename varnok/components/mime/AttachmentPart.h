#pragma once

#include <string>

#include "components/mime/AttachmentType.h"
#include "components/mime/GMime.h"

namespace Varnok::Components {

// An attachment's part as it goes out: its type (and the charset of text), "attachment" with the file name
// shown to the recipient (none where the name is empty), the content base64-encoded.
GObjectPtr<GMimeObject> AttachmentPart(const AttachmentType& type, const std::string& name,
                                       GMimeDataWrapper* content);

}  // namespace Varnok::Components
