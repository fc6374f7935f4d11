#pragma once

#include "components/mime/GMime.h"
#include "components/mime/MessageSink.h"

namespace Varnok::Components {

// A write-only GMime stream that hands every byte to a message sink. The sink must outlive the stream.
GObjectPtr<GMimeStream> NewFillStream(MessageSink& fill);

}  // namespace Varnok::Components
