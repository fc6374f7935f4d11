#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/mailbox/IncompleteMessage.h"

namespace Varnok::Components {
namespace {

// A server counts a message's line ends as CR LF or as one byte each (a store of LF line ends), and may hand
// a bare LF out as it is though it counted CR LF: only a message shorter than every such count is cut short.
TEST(AnnouncedSize, OnlyAMessageShorterThanEveryLineEndCountIsCutShort) {
    const std::string crlf = "Subject: x\r\n\r\nzwei\r\nZeilen\r\n";  // 28 bytes, 4 line ends
    const std::string bareLf = "Subject: x\n\nzwei\r\nZeilen\n";      // 25 bytes, 3 of them bare
    struct Case {
        const char* name;
        const std::string& received;
        std::int64_t announced;
        bool cutShort;
    };
    for (const Case& c : std::vector<Case>{{"counted as it came", crlf, 28, false},
                                           {"counted with one byte per line end", crlf, 24, false},
                                           {"longer than announced", crlf, 3, false},
                                           {"one byte short", crlf, 29, true},
                                           {"bare LF counted as CR LF", bareLf, 28, false},
                                           {"beyond every bare LF as CR LF", bareLf, 29, true},
                                           {"the header alone", crlf, 1133, true},
                                           {"nothing announced", crlf, 0, false},
                                           {"a negative size", crlf, -5, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShorterThanAnnounced(c.received, c.announced), c.cutShort);
    }
    EXPECT_FALSE(ShorterThanAnnounced("\n", 2));
    EXPECT_TRUE(ShorterThanAnnounced("\r\n", 3));
}

TEST(AnnouncedSize, TheFailureNamesTheMessageAndBothSizes) {
    try {
        RequireAnnouncedSize("Subject: x\r\n\r\n", 1133, "Die Nachricht 7", "POP3-Server mail.example.test");
        FAIL() << "no failure";
    } catch (const IncompleteMessageException& failure) {
        EXPECT_EQ(
            failure.Message(),
            "Die Nachricht 7 kam vom POP3-Server mail.example.test kürzer an, als er angekündigt hat (14 "
            "statt 1133 Bytes)");
    }
    EXPECT_NO_THROW(RequireAnnouncedSize("Subject: x\r\n\r\n", 14, "Die Nachricht 7", "POP3-Server x"));
}

}  // namespace
}  // namespace Varnok::Components
