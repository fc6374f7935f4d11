#include <cctype>

#include "components/ews/EwsHeaderRecipients.h"

namespace Varnok::Components::Ews {

std::string LowerAddress(std::string_view address) {
    std::string lower(address);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace Varnok::Components::Ews
