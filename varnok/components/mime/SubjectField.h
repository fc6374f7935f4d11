#pragma once

#include <string_view>

#include "components/mime/MessageSink.h"

namespace Varnok::Components {

// Writes "Subject: " and the subject RFC 2047-encoded, folded where a line would pass 78 characters, ended by
// CR LF. It is encoded piece by piece as it is written, so a subject of many megabytes is never held encoded
// whole. A subject that holds "=?" is written as encoded words throughout, so that no reader takes text of
// it for an encoded word and shows another text.
void WriteSubject(std::string_view subject, MessageSink& sink);

}  // namespace Varnok::Components
