#pragma once

#include <string>

#include "components/mime/GMime.h"
#include "components/mime/MessageSink.h"

namespace Varnok::Components {

// Makes every base64 part of the message write its encoded body straight into the sink, in one pass with CR
// LF line ends, instead of through GMime's encoder and newline filter: the bytes are the same, at a fraction
// of the work. Call it just before the message is written to a stream over the same sink; the sink must
// outlive that writing.
void EncodeBase64PartsInto(GMimeMessage* message, MessageSink& sink);
// The content of a base64 part made just before it is written: its body goes from `source` straight into the
// sink in the same way. `name` says which attachment it is where `source` cannot be read.
GObjectPtr<GMimeDataWrapper> Base64Content(GMimeStream* source, const std::string& name, MessageSink& sink);

}  // namespace Varnok::Components
