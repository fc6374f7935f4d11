#pragma once

#include "components/mime/GMime.h"
#include "components/mime/MessageSink.h"

namespace Varnok::Components {

// A write-only GMime stream that hands every byte to a message sink. The sink must outlive the stream. With
// dotStuffing, a line that starts with "." gets one more on its way (SMTP's transparency): what GMime writes
// (headers, text parts, boundaries) is stuffed here, while the base64 bodies that go into the sink past the
// stream have no line that starts with a dot.
GObjectPtr<GMimeStream> NewFillStream(MessageSink& fill, bool dotStuffing = false);

}  // namespace Varnok::Components
