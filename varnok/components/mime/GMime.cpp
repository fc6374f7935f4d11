/*
 * Threads that arrive together wait until g_mime_init has finished.
 */
#include "components/mime/GMime.h"

#include <mutex>

namespace Varnok::Components {

void EnsureGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

}  // namespace Varnok::Components
