// The reply to IMAP UID SEARCH: UIDs that are fetched and deleted again by number.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "components/failures/MailException.h"
#include "components/imap/ImapSession.h"

namespace {

// The UID set must name again exactly the UIDs listed: every number in it, ranges expanded.
std::vector<unsigned long> Expand(const std::string& set) {
    std::vector<unsigned long> uids;
    std::size_t at = 0;
    while (at < set.size()) {
        // An item runs to the next comma or to the end of the set: "3:5,9" gives "3:5", then "9",
        // and expands to 3, 4, 5, 9.
        const auto end = set.find(',', at);
        const std::string item = set.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? set.size() : end + 1;
        unsigned long first = 0;
        unsigned long last = 0;
        const auto colon = item.find(':');
        std::from_chars(item.data(), item.data() + (colon == std::string::npos ? item.size() : colon), first);
        // A number without a colon counts as a range of one. If no digits can be read, first stays
        // 0, which no listed UID can equal.
        last = first;
        if (colon != std::string::npos)
            std::from_chars(item.data() + colon + 1, item.data() + item.size(), last);
        // Order is tested first because the unsigned difference would wrap for a reversed range;
        // the width limit keeps the loop below from filling memory.
        Varnok::Fuzz::Require(first <= last && last - first < 1'000'000, "a range in order");
        for (unsigned long uid = first; uid <= last; ++uid) uids.push_back(uid);
    }
    return uids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Varnok;
    try {
        const auto infos = Components::ParseImapSearch(Fuzz::Text(data, size));
        std::vector<unsigned long> uids;
        for (std::size_t i = 0; i < infos.size(); ++i) {
            const std::string& id = infos[i].Id;
            Fuzz::Require(infos[i].Index == static_cast<std::int32_t>(i), "listing order");
            Components::RequireNumericId(id);
            // As a deletion reads the UID back from the listing.
            unsigned long uid = 0;
            const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), uid);
            Fuzz::Require(error == std::errc() && end == id.data() + id.size(), "a UID the session can read");
            // Leading zeros may be lost in the number: "007" reads as 7 and passes because its
            // first character is a zero.
            Fuzz::Require(std::to_string(uid) == id || id.find_first_not_of('0') != 0, "the same UID");
            Fuzz::Require(uid >= 1 && uid <= 0xFFFFFFFFUL, "a UID as IMAP counts them");
            uids.push_back(uid);
        }
        // Longer listings have had each UID checked by now; only the round trip through the set is
        // skipped.
        if (uids.size() > 10'000) return 0;
        const std::string set = Components::ImapUidSet(uids);
        Fuzz::Require(set.find_first_not_of("0123456789,:") == std::string::npos, "a UID set of digits");
        std::vector<unsigned long> named = Expand(set);
        // Sorted only after the set was built, so ImapUidSet gets the listing's own order and
        // duplicates. The expansion is not sorted: for 5, 3, 4, 3 the set must itself yield 3, 4,
        // 5.
        std::sort(uids.begin(), uids.end());
        uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
        Fuzz::Require(named == uids, "the UID set names the listed UIDs");
    } catch (const Components::MailException& e) {
        Fuzz::Require(!e.Message().empty(), "a refusal with a text");
    }
    return 0;
}
