#pragma once

// Where the certificates a connection trusts come from, beside SSL_CERT_FILE and SSL_CERT_DIR: one file per
// system (posix/, windows/), chosen by the build.
namespace Varnok::Components::Trust {

// The CURLOPT_SSL_OPTIONS bits that bring in the system's own store; 0 where libcurl's bundle is it.
long SystemStoreOptions() noexcept;

}  // namespace Varnok::Components::Trust
