#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/AddressCollection.h"
#include "components/ews/EwsSoap.h"

namespace Varnok::Components::Ews {

// The requests a session sends, each built as Exchange's schema orders its elements.

inline constexpr std::int32_t PageSize = 100;

SoapRequest GetInboxFolder();
// One page of the inbox, oldest first.
SoapRequest FindInboxItems(std::int32_t offset);
SoapRequest GetItemSubject(const std::string& itemId);
SoapRequest GetItemMimeContent(const std::string& itemId);
SoapRequest DeleteItems(const std::vector<std::string>& itemIds);

// The recipients a CreateItem names beside its MIME content. Empty To means the message's own
// header recipients stand; a To list replaces them. Bcc recipients always add.
struct ExplicitRecipients {
    std::vector<MailAddress> To;
    std::vector<MailAddress> Bcc;
};

// A CreateItem that sends (SendOnly) a message given as MIME. The MIME text is left out: the
// request is split where it belongs, so the transport can stream it between Head and Tail.
struct SplitRequest {
    std::string Head;
    std::string Tail;
};
SplitRequest CreateItemSendOnly(const ExplicitRecipients& recipients);

}  // namespace Varnok::Components::Ews
