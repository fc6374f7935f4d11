#include "components/AddressCollection.h"

#include <algorithm>

#include "components/AddressEntry.h"
#include "components/failures/MailException.h"
#include "components/mime/AddressHeaders.h"
#include "components/mime/GMime.h"

namespace Varnok::Components {
namespace {

// RFC 5321 allows a path of 256 octets, angle brackets included.
constexpr std::size_t MaxAddressLength = 254;
// How much of a refused entry its text shows.
constexpr std::size_t ShownLength = 80;

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Shown(std::string_view entry) {
    entry = Trimmed(entry);
    if (entry.size() <= ShownLength) return std::string(entry);
    std::size_t cut = ShownLength;
    while (cut > 0 && (static_cast<unsigned char>(entry[cut]) & 0xC0U) == 0x80U)
        --cut;  // not inside a character
    return std::string(entry.substr(0, cut)) + "…";
}

[[noreturn]] void RefuseLineBreakIn(std::string_view list) {
    std::string shown;
    for (char c : list) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    throw MailException("Die E-Mail-Adresse enthält einen Zeilenumbruch und wird abgelehnt: " + Shown(shown));
}

// A CR or LF could end a header line or an SMTP command early, so such a list is refused whole.
void RefuseLineBreaks(std::string_view list) {
    if (list.find_first_of("\r\n") != std::string_view::npos) RefuseLineBreakIn(list);
}

std::string_view NameOf(InternetAddress* address) {
    const char* name = internet_address_get_name(address);
    return name != nullptr ? name : "";
}

[[noreturn]] void RefuseEntry(std::string_view entry) {
    throw MailException("Die E-Mail-Adresse ist ungültig und wird abgelehnt: " + Shown(entry));
}

// The entries of a host's list: ";" and "," outside quotes, angle brackets and comments separate them.
std::vector<std::string_view> Entries(std::string_view list) {
    std::vector<std::string_view> entries;
    bool quoted = false;
    int angle = 0;
    int comment = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (quoted || comment > 0) {
            if (c == '\\') {
                ++i;
            } else if (quoted && c == '"') {
                quoted = false;
            } else if (!quoted && c == '(') {
                ++comment;
            } else if (!quoted && c == ')') {
                --comment;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++comment;
        } else if (c == '<') {
            ++angle;
        } else if (c == '>' && angle > 0) {
            --angle;
        } else if ((c == ';' || c == ',') && angle == 0) {
            entries.push_back(list.substr(start, i - start));
            start = i + 1;
        }
    }
    entries.push_back(list.substr(start));
    return entries;
}

// local@domain: both parts there, a domain of labels or a literal, nothing that cannot stand on an envelope.
bool IsAddress(std::string_view address) {
    const auto at = address.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return false;
    if (std::any_of(address.begin(), address.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return false;
    }
    const std::string_view domain = address.substr(at + 1);
    if (domain.front() == '[') return domain.back() == ']';
    if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string_view::npos)
        return false;
    return domain.find_first_of(" \t()<>,;:\\\"[]@") == std::string_view::npos;
}

[[noreturn]] void RefuseNesting() {
    throw MailException("Die E-Mail-Adressliste enthält mehr als " + std::to_string(MostGroupDepth) +
                        " ineinander liegende Gruppen (\"Name:\") und wird abgelehnt");
}

// Groups within groups are read to MostGroupDepth, so no text can take the stack.
void Collect(InternetAddressList* list, std::vector<MailAddress>& into, std::string_view entry,
             std::size_t depth) {
    if (depth > MostGroupDepth) RefuseNesting();
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            Collect(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), into, entry,
                    depth + 1);
            continue;
        }
        if (!INTERNET_ADDRESS_IS_MAILBOX(address)) RefuseEntry(entry);
        const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
        const std::string_view bare = addr != nullptr ? addr : "";
        if (bare.size() > MaxAddressLength) {
            throw MailException("Die E-Mail-Adresse ist länger als " + std::to_string(MaxAddressLength) +
                                " Zeichen und wird abgelehnt: " + Shown(entry));
        }
        if (!IsAddress(bare)) RefuseEntry(entry);
        const std::string_view name = NameOf(address);
        // An encoded word decodes to any byte: a line break there is refused as in the list itself.
        if (name.find_first_of("\r\n") != std::string_view::npos) RefuseLineBreakIn(entry);
        into.push_back(MailAddress{std::string(name), std::string(bare)});
    }
}

// GMime reads nested groups by recursion and leaks on a comment left open.
void RefuseNestingOrOpenComment(const AddressNesting& nesting, std::string_view shown) {
    if (nesting.GroupDepth > MostGroupDepth) RefuseNesting();
    if (nesting.CommentOpen) {
        throw MailException(
            "Die E-Mail-Adressliste enthält eine nicht geschlossene Klammer \"(\" und wird abgelehnt: " +
            Shown(shown));
    }
}

// One entry, which may hold a group or several addresses in the address syntax. An entry that is no
// address is refused, so that no recipient is dropped unseen.
void ParseEntry(std::string_view entry, std::vector<MailAddress>& into) {
    const std::string text(entry);
    // Checked again on what GMime reads of the entry (up to its first NUL byte, which may hide less of it
    // than of the whole list). Each colon may open a group as GMime reads broken text, so more than
    // MostGroupDepth of them are refused; no single address has that many.
    const AddressNesting nesting = NestingOf(text);
    RefuseNestingOrOpenComment(nesting, entry);
    if (nesting.Colons > MostGroupDepth) {
        throw MailException("Die E-Mail-Adresse enthält mehr als " + std::to_string(MostGroupDepth) +
                            " Doppelpunkte (\":\") und wird abgelehnt: " + Shown(entry));
    }
    // Text GMime would drop, or addresses it would lose, refuse the entry.
    const EntryReading reading = ReadEntry(text);
    if (reading.TextLeftOver) RefuseEntry(entry);
    GObjectPtr<InternetAddressList> parsed(internet_address_list_parse(nullptr, reading.Text.c_str()));
    if (!parsed) RefuseEntry(entry);
    const int count = internet_address_list_length(parsed.get());
    if (count == 0) RefuseEntry(entry);
    const std::size_t before = into.size();
    Collect(parsed.get(), into, entry, 0);
    if (into.size() - before != reading.Addresses) RefuseEntry(entry);
}

std::vector<MailAddress> Parse(std::string_view list) {
    RefuseLineBreaks(list);
    EnsureGMime();
    RefuseNestingOrOpenComment(NestingOf(list), list);
    std::vector<MailAddress> out;
    const auto entries = Entries(list);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string_view entry = entries[i];
        // "Müller, Hans <h@example.org>": a name with a comma, not two entries.
        if (entry.find('@') == std::string_view::npos && !Trimmed(entry).empty() && i + 1 < entries.size() &&
            entries[i + 1].find('<') != std::string_view::npos) {
            ++i;
            entry = std::string_view(entry.data(), entries[i].data() + entries[i].size() - entry.data());
        }
        // Empty entries (a trailing ";", two separators in a row) name no one.
        if (Trimmed(entry).empty()) continue;
        ParseEntry(entry, out);
    }
    return out;
}

}  // namespace

std::vector<MailAddress> ParseAddressList(std::string_view list) {
    return Parse(list);
}

}  // namespace Varnok::Components
