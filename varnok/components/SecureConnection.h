#pragma once

namespace Varnok::Components {

// The process-wide TLS and libcurl set-up, made once before the first connection (defined beside CurlEasy).
void EnsureSecureConnectionSettings();

}  // namespace Varnok::Components
