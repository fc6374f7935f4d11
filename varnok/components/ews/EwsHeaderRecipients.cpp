#include "components/ews/EwsHeaderRecipients.h"

#include <cctype>
#include <vector>

#include "components/mime/AddressHeaders.h"
#include "components/mime/GMime.h"

namespace Varnok::Components::Ews {

namespace {

// Enough for any header block; a message whose header runs longer is read only that far.
constexpr std::size_t MostHeaderBytes = 1024 * 1024;

std::string ReadHeaderBlock(MessageBytes& message) {
    message.Rewind();
    std::string header;
    std::vector<char> chunk(16 * 1024);
    while (header.size() < MostHeaderBytes) {
        const std::size_t got = message.Read(chunk.data(), chunk.size());
        if (got == 0) break;
        // The blank line may straddle two chunks, so the search steps back three bytes, the length
        // of the longer pattern.
        const std::size_t searchFrom = header.size() < 3 ? 0 : header.size() - 3;
        header.append(chunk.data(), got);
        if (const auto end = header.find("\n\r\n", searchFrom); end != std::string::npos) {
            // Keeps the line feed of the last header line; the return below adds the blank line.
            // "To: a@b\r\n\r\nHi" is cut after 9 bytes and ends as "To: a@b\r\n\r\n".
            header.resize(end + 1);
            break;
        }
        if (const auto end = header.find("\n\n", searchFrom); end != std::string::npos) {
            header.resize(end + 1);
            break;
        }
    }
    message.Rewind();
    return header + "\r\n";
}

void Collect(InternetAddressList* list, std::set<std::string>& into, int depth) {
    // A group can hold further groups; the depth limit keeps nested input from driving the
    // recursion on. Members are followed down to depth 2, and deeper ones are ignored.
    if (list == nullptr || depth > 2) return;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            if (const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))) {
                into.insert(LowerAddress(addr));
            }
        } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
            Collect(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), into, depth + 1);
        }
    }
}

}  // namespace

std::set<std::string> HeaderRecipients(MessageBytes& message) {
    EnsureGMime();
    const std::string header = HeaderBlockForParsing(ReadHeaderBlock(message), AddressFields::Keep);
    std::set<std::string> recipients;
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(header.data(), header.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GObjectPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), nullptr));
    // A header GMime can't parse yields an empty set, the same as a message that names nobody.
    if (!parsed) return recipients;
    for (const auto type : {GMIME_ADDRESS_TYPE_TO, GMIME_ADDRESS_TYPE_CC, GMIME_ADDRESS_TYPE_BCC}) {
        Collect(g_mime_message_get_addresses(parsed.get(), type), recipients, 0);
    }
    return recipients;
}

}  // namespace Varnok::Components::Ews
