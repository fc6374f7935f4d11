#pragma once

#include <string>

namespace Varnok::Components {

// What an errno value means, in German: the C library's own words are English.
std::string SystemErrorText(int error);

}  // namespace Varnok::Components
