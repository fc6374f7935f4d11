#include "components/AddressCollection.h"

#include "components/failures/MailException.h"
#include "components/mime/AddressHeaders.h"
#include "components/mime/GMime.h"

namespace Varnok::Components {
namespace {

// A CR or LF could end a header line or an SMTP command early, so such a list is refused whole.
void RefuseLineBreaks(std::string_view list) {
    if (list.find_first_of("\r\n") == std::string_view::npos) return;
    std::string shown;
    for (char c : list) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    throw MailException("Die E-Mail-Adresse enthält einen Zeilenumbruch und wird abgelehnt: " + shown);
}

// Hosts separate with ";", the address syntax with ",": a ";" outside quotes and angle brackets is a
// separator.
std::string CommaSeparated(std::string_view list) {
    std::string out(list);
    bool quoted = false;
    int angle = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '<') {
            ++angle;
        } else if (c == '>' && angle > 0) {
            --angle;
        } else if (c == ';' && angle == 0) {
            out[i] = ',';
        }
    }
    return out;
}

void Collect(InternetAddressList* list, std::vector<MailAddress>& into) {
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            Collect(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), into);
            continue;
        }
        if (!INTERNET_ADDRESS_IS_MAILBOX(address)) continue;
        const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
        if (addr == nullptr || *addr == '\0') continue;
        const char* name = internet_address_get_name(address);
        into.push_back(MailAddress{name != nullptr ? name : "", addr});
    }
}

std::vector<MailAddress> Parse(std::string_view list) {
    RefuseLineBreaks(list);
    EnsureGMime();
    const std::string text = CommaSeparated(list);
    const AddressNesting nesting = NestingOf(text);
    if (nesting.GroupDepth > MostGroupDepth) {
        throw MailException("Die E-Mail-Adressliste enthält mehr als " + std::to_string(MostGroupDepth) +
                            " ineinander liegende Gruppen (\"Name:\") und wird abgelehnt");
    }
    if (nesting.CommentOpen) {
        throw MailException(
            "Die E-Mail-Adressliste enthält eine nicht geschlossene Klammer \"(\" und wird abgelehnt: " +
            std::string(list));
    }
    GObjectPtr<InternetAddressList> parsed(internet_address_list_parse(nullptr, text.c_str()));
    std::vector<MailAddress> out;
    if (parsed) Collect(parsed.get(), out);
    return out;
}

}  // namespace

AddressCollection::AddressCollection(std::string_view list) : addresses_(Parse(list)) {}

void AddressCollection::Add(std::string_view address) {
    auto parsed = Parse(address);
    addresses_.insert(addresses_.end(), parsed.begin(), parsed.end());
}

}  // namespace Varnok::Components
