#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Varnok::Components {

struct MailAddress {
    std::string DisplayName;  // UTF-8, may be empty
    std::string Address;      // the bare address, as it goes on the envelope
};

// An address list from a host string: ";" and "," separate, display names and umlauts survive, empty
// entries are skipped. An entry that is no address (local@domain, at most 254 characters) or holds text
// beside its address is refused with its text, and so is a list holding CR or LF, since it could start a
// header line or an SMTP command. A display name may hold a colon ("Meier: Vertrieb <m@example.org>").
std::vector<MailAddress> ParseAddressList(std::string_view list);

// The same list kept, and added to.
class AddressCollection {
  public:
    AddressCollection() = default;
    explicit AddressCollection(std::string_view list);

    void Add(std::string_view address);
    [[nodiscard]] const std::vector<MailAddress>& Addresses() const noexcept { return addresses_; }
    [[nodiscard]] bool Empty() const noexcept { return addresses_.empty(); }

  private:
    std::vector<MailAddress> addresses_;
};

}  // namespace Varnok::Components
