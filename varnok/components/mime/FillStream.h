#pragma once

#include "components/mime/GMime.h"
#include "components/mime/MessageFill.h"

namespace Varnok::Components {

// A write-only GMime stream that hands every byte to a message fill. The fill must outlive the stream.
GObjectPtr<GMimeStream> NewFillStream(MessageFill& fill);

}  // namespace Varnok::Components
