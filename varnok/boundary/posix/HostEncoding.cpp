#include "boundary/HostEncoding.h"

#include "boundary/HostText.h"

// Hosts here speak UTF-8; older ones pass Windows-1252, read byte by byte.
namespace Varnok::Boundary {

std::string FromHostEncoding(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return Windows1252ToUtf8(bytes);
}

std::string ToHostEncoding(std::string_view utf8) {
    return std::string(utf8);
}

}  // namespace Varnok::Boundary
