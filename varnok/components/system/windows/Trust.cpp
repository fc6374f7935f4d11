#include "components/system/Trust.h"

#include <curl/curl.h>

namespace Varnok::Components::Trust {

// OpenSSL on Windows has no store of its own: libcurl brings in the roots Windows trusts.
long SystemStoreOptions() noexcept {
    return CURLSSLOPT_NATIVE_CA;
}

}  // namespace Varnok::Components::Trust
