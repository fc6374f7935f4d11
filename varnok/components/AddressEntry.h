#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Varnok::Components {

// One entry of a host's list (no "," or ";" outside quotes and brackets) as the standard reads it, where
// GMime reads it its own way: GMime drops text after an address without a word (`<b@x> NOTIFY=SUCCESS
// ORCPT=x`, `a@x .`) and takes a display name with a colon for a group (`Meier: Vertrieb <a@x>`), whose name
// it loses, and whose address too where no angle brackets follow (`Meier: Vertrieb a@x`).
struct EntryReading {
    // What GMime is given: the entry, or with a display name that holds a colon quoted.
    std::string Text;
    // How many addresses the entry names: one before angle brackets, else one per "@".
    std::size_t Addresses = 0;
    // Text that no address keeps: after the closing ">", after the last domain, or after a group's name where
    // no address follows.
    bool TextLeftOver = false;
};

// Read up to the first NUL byte, as GMime reads.
EntryReading ReadEntry(std::string_view entry);

}  // namespace Varnok::Components
