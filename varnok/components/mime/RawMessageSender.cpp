/*
 * Finds the sender of a raw message by having GMime parse its header block and walking the From
 * list. The first mailbox with a non-empty address wins; groups and mailboxes without an address
 * are passed over. A header that does not parse, or a list with no such mailbox, gives no sender.
 */
#include "components/mime/RawMessageSender.h"

#include <string>

#include "components/mime/AddressHeaders.h"
#include "components/mime/GMime.h"

namespace Varnok::Components {

std::optional<MailAddress> SenderOfRawMessage(std::string_view rawMessage) {
    EnsureGMime();
    // The header block alone: the parser need not see a large body.
    const std::string header = HeaderBlockForParsing(rawMessage, AddressFields::Keep);
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(header.data(), header.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) return std::nullopt;
    InternetAddressList* from = g_mime_message_get_from(message.get());
    if (from == nullptr) return std::nullopt;
    for (int i = 0; i < internet_address_list_length(from); ++i) {
        InternetAddress* address = internet_address_list_get_address(from, i);
        if (!INTERNET_ADDRESS_IS_MAILBOX(address)) continue;
        const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
        if (addr == nullptr || *addr == '\0') continue;
        const char* name = internet_address_get_name(address);
        // A missing display name becomes an empty one. Both texts are copied into the result
        // before message, which owns them, is released.
        return MailAddress{name != nullptr ? name : "", addr};
    }
    return std::nullopt;
}

}  // namespace Varnok::Components
