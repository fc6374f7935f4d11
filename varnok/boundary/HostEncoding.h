#pragma once

#include <string>
#include <string_view>

// The encoding of the host's strings, which differs by system: one file per system (posix/, windows/)
// carries it, chosen by the build. Inside the libraries every text is UTF-8.
namespace Varnok::Boundary {

// A host string as UTF-8. Throws only std::bad_alloc.
std::string FromHostEncoding(std::string_view bytes);
// A UTF-8 text in the host's encoding; a character the host's encoding cannot hold becomes "?". Throws only
// std::bad_alloc.
std::string ToHostEncoding(std::string_view utf8);

}  // namespace Varnok::Boundary
