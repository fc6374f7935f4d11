#include "components/system/Letters.h"

#include <unictype.h>

namespace Varnok::Components {

// libunistring comes with libidn2: no library of its own to load for it.
bool IsLetterMarkOrDigit(char32_t c) noexcept {
    static const uc_general_category_t wordClasses =
        uc_general_category_or(uc_general_category_or(UC_CATEGORY_L, UC_CATEGORY_M), UC_CATEGORY_N);
    return uc_is_general_category(c, wordClasses);
}

}  // namespace Varnok::Components
