#include "components/system/Letters.h"

#include <glib.h>

namespace Varnok::Components {

// The Windows library carries GLib for its messages in any case.
bool IsLetterMarkOrDigit(char32_t c) noexcept {
    return g_unichar_isalnum(c) != FALSE;
}

}  // namespace Varnok::Components
