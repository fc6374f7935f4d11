#pragma once

#include <cstdint>
#include <string>

namespace Varnok::Components {

// One message of a mailbox listing.
struct MailInfo {
    std::int32_t Index = 0;  // position in the listing, from 0
    std::string Id;          // POP3 message number, IMAP UID or EWS item id
    std::int64_t Size = 0;   // bytes, where the server tells
};

}  // namespace Varnok::Components
