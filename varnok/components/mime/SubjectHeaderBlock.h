#pragma once

#include <string>

namespace Varnok::Components {

// A header block of one Subject field that any MIME parser reads back as this text: RFC 2047 words where
// it is not ASCII, folded, line breaks in the text made spaces.
std::string SubjectHeaderBlock(std::string text);

}  // namespace Varnok::Components
