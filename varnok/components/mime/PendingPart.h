#pragma once

#include <cstddef>

#include "components/mime/FilePartMaker.h"
#include "components/mime/GMime.h"

namespace Varnok::Components {

// The place of file attachment `index` in a multipart: written, it writes the part `maker` made of that file
// in the meantime, just as GMime would have written that part in its place. `maker` must outlive the writing.
GObjectPtr<GMimeObject> NewPendingPart(FilePartMaker& maker, std::size_t index);

}  // namespace Varnok::Components
