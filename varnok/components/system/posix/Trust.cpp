#include "components/system/Trust.h"

namespace Varnok::Components::Trust {

// libcurl's bundle is the system's (the distribution's CA certificates).
long SystemStoreOptions() noexcept {
    return 0;
}

}  // namespace Varnok::Components::Trust
