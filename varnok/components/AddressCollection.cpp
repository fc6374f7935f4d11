#include "components/AddressCollection.h"

namespace Varnok::Components {

AddressCollection::AddressCollection(std::string_view list) : addresses_(ParseAddressList(list)) {}

void AddressCollection::Add(std::string_view address) {
    auto parsed = ParseAddressList(address);
    addresses_.insert(addresses_.end(), parsed.begin(), parsed.end());
}

}  // namespace Varnok::Components
