#pragma once

#include <filesystem>

#include "components/mime/GMime.h"

namespace Varnok::Components {

// A file attachment's content as GMime reads it: the file is opened at the first read and closed at its end,
// so a mail with many attachments holds one of them open at a time, while it is written.
GObjectPtr<GMimeStream> AttachmentFileStream(const std::filesystem::path& file);

}  // namespace Varnok::Components
