#pragma once

#include <string>
#include <string_view>

#include <varnok/records/CxxInterface.h>

// Host texts arrive as UTF-8, or from older hosts in Windows-1252.
namespace Varnok::Boundary {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
VARNOK_CXX_API bool IsValidUtf8(std::string_view bytes) noexcept;

// Each byte as its Windows-1252 character; the five bytes that code page leaves open keep their own code
// point.
VARNOK_CXX_API std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace Varnok::Boundary
