/*
 * Checks how POP3 and IMAP listing replies become MailInfo entries and how UIDs are folded into
 * the text of a set. Results of both parsers go through Ids, which compares positions as well as
 * ids. Anything but a plain number as an id must end in MailException.
 */
#include <gtest/gtest.h>

#include "components/failures/MailException.h"
#include "components/imap/ImapSession.h"
#include "components/pop3/Pop3Session.h"

using namespace Varnok::Components;

namespace {

std::vector<std::string> Ids(const std::vector<MailInfo>& infos) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < infos.size(); ++i) {
        // Each entry's Index must be its zero-based place in the result, not the server's number:
        // message 7 after the blank line has Index 2.
        EXPECT_EQ(infos[i].Index, static_cast<std::int32_t>(i));
        ids.push_back(infos[i].Id);
    }
    return ids;
}

TEST(Pop3Listing, GivesNumbersAndSizesInListOrder) {
    const auto infos = ParsePop3Listing("1 120\r\n2 5\r\n\r\n7 99999999999\r\n");
    EXPECT_EQ(Ids(infos), (std::vector<std::string>{"1", "2", "7"}));
    EXPECT_EQ(infos[0].Size, 120);
    // This size exceeds 32 bits, so a narrower Size would fail here.
    EXPECT_EQ(infos[2].Size, 99999999999);
    EXPECT_TRUE(ParsePop3Listing("").empty());
}

TEST(ImapSearch, GivesUidsInServerOrderAndIgnoresOtherLines) {
    EXPECT_EQ(Ids(ParseImapSearch("* OK still here\r\n* SEARCH 3 4 10\r\n")),
              (std::vector<std::string>{"3", "4", "10"}));
    EXPECT_TRUE(ParseImapSearch("* SEARCH\r\n").empty());
}

TEST(MailboxIds, AnythingButANumberIsRefusedBeforeItReachesACommand) {
    for (const char* listing : {"1 10\r\nDELE 1 10\r\n", "1x 5\r\n"}) {
        EXPECT_THROW((void)ParsePop3Listing(listing), MailException) << listing;
    }
    EXPECT_THROW((void)ParseImapSearch("* SEARCH 1 2:4\r\n"), MailException);
    for (const char* id : {"", "1 2", "1\r\nDELE 2", "-1"}) {
        EXPECT_THROW(RequireNumericId(id), MailException) << id;
    }
}

TEST(ImapUidSet, JoinsRunsIntoRanges) {
    struct Case {
        std::vector<unsigned long> uids;
        const char* set;
    };
    // In the third case 9, 3, 4, 4, 1 is sorted and loses its duplicate; just 3 and 4 are
    // neighbours, giving 1,3:4,9.
    for (const auto& c : std::vector<Case>{
             {{1}, "1"}, {{1, 2, 3, 7}, "1:3,7"}, {{9, 3, 4, 4, 1}, "1,3:4,9"}, {{5, 7, 9}, "5,7,9"}}) {
        EXPECT_EQ(ImapUidSet(c.uids), c.set);
    }
}

}  // namespace
