/*
 * Checks what the IMAP parsing functions read out of server responses written by hand, mostly by
 * comparing the result with an expected value in a table. A response is its text, with the count
 * of each literal left in braces, together with the contents of those literals in the order of
 * their counts. FETCH responses are parsed for UID, body, section and size; two further functions
 * are given single lines of text. No state is shared, so a new row can be added to a table without
 * regard to the others.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/imap/ImapResponse.h"

namespace Varnok::Components {
namespace {

// An absent uid and an empty one are different expectations: absent means the parser returns
// nothing, empty means it returns a FETCH that named no UID, as in FlagsOnly. In the same way an
// absent body means that no body item was there, while the NIL of the case Nil is read as an empty
// one.
struct FetchCase {
    const char* name;
    ImapResponse response;
    std::optional<std::string> uid;  // absent: no FETCH read
    std::optional<std::string> body;
    // An empty string counts as given: BodyFirst expects exactly that for BODY[], whereas rows
    // that leave the field out are not compared.
    std::optional<std::string> section = std::nullopt;  // checked where given
};

class ImapFetchParse : public ::testing::TestWithParam<FetchCase> {};

TEST_P(ImapFetchParse, ReadsUidAndBodyWhateverElseStandsAround) {
    const auto& c = GetParam();
    const std::optional<ImapFetch> fetch = ParseImapFetch(c.response);
    // Must stop the test on a mismatch, since the lines below dereference both optionals.
    ASSERT_EQ(fetch.has_value(), c.uid.has_value());
    if (!fetch) return;
    EXPECT_EQ(fetch->Uid, *c.uid);
    EXPECT_EQ(fetch->Body, c.body);
    if (c.section) {
        EXPECT_EQ(fetch->Section, *c.section);
    }
}

// Unclosed, LiteralMissing and UnclosedQuote are cut short in different places and give no FETCH
// at all rather than the UID read so far. DeepNesting has balanced parentheses and is refused for
// its depth alone. The names become part of the test names, so GoogleTest needs them unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Responses, ImapFetchParse,
    ::testing::Values(
        FetchCase{"Literal",
                  {"* 3 FETCH (UID 17 BODY[HEADER] {12})", {"Subject: x\r\n"}},
                  "17",
                  "Subject: x\r\n",
                  "HEADER"},
        FetchCase{"BodyFirst", {"* 3 FETCH (BODY[] {2} UID 9)", {"ab"}}, "9", "ab", ""},
        FetchCase{"FlagsAround",
                  {"* 1 FETCH (FLAGS (\\Seen \\Deleted) UID 4 BODY[HEADER] {1} RFC822.SIZE 10)", {"h"}},
                  "4",
                  "h"},
        // A literal in a list passed over is used up there, not taken for the body.
        FetchCase{"LiteralInSkippedList",
                  {"* 1 FETCH (X-LIST ({3} \"q\") UID 5 BODY[HEADER] {4})", {"abc", "body"}},
                  "5",
                  "body"},
        FetchCase{"Quoted", {"* 2 FETCH (UID 8 BODY[HEADER] \"a \\\"b\\\" \\\\\")", {}}, "8", "a \"b\" \\"},
        FetchCase{"Nil", {"* 2 FETCH (UID 8 BODY[HEADER] NIL)", {}}, "8", ""},
        FetchCase{"SectionWithFields",
                  {"* 2 FETCH (UID 8 BODY[HEADER.FIELDS (SUBJECT)] {3})", {"s\r\n"}},
                  "8",
                  "s\r\n"},
        FetchCase{"LowerCase", {"* 2 fetch (uid 8 body[header] {1})", {"x"}}, "8", "x", "HEADER"},
        FetchCase{"FlagsOnly", {"* 2 FETCH (FLAGS (\\Seen))", {}}, "", std::nullopt},
        FetchCase{"NotAFetch", {"* 2 EXISTS", {}}, std::nullopt, std::nullopt},
        FetchCase{"Search", {"* SEARCH 1 2 3", {}}, std::nullopt, std::nullopt},
        FetchCase{"Unclosed", {"* 2 FETCH (UID 8 BODY[HEADER] {1}", {"x"}}, std::nullopt, std::nullopt},
        FetchCase{"LiteralMissing", {"* 2 FETCH (UID 8 BODY[HEADER] {1})", {}}, std::nullopt, std::nullopt},
        FetchCase{"UnclosedQuote", {"* 2 FETCH (UID 8 BODY[HEADER] \"abc)", {}}, std::nullopt, std::nullopt},
        FetchCase{"DeepNesting",
                  {"* 1 FETCH (X " + std::string(200, '(') + std::string(200, ')') + ")", {}},
                  std::nullopt,
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The braces must hold digits only and be the last thing on the line, so a sign, a letter or a
// trailing x means that no literal follows.
TEST(ImapLiteral, IsAnnouncedOnlyByACountAtTheLineEnd) {
    struct Case {
        const char* line;
        // Zero is an announced literal without bytes, not the same as none. The count 99999999999
        // needs more than 32 bits and must arrive whole; one that does not fit the type gives
        // nothing.
        std::optional<std::size_t> size;
    };
    for (const Case& c : std::vector<Case>{{"* 1 FETCH (BODY[] {342}", 342},
                                           {"* 1 FETCH (BODY[] {0}", 0},
                                           {"* 1 FETCH (BODY[] {99999999999}", 99999999999ULL},
                                           {"* 1 FETCH (BODY[] {342}x", std::nullopt},
                                           {"* 1 FETCH (BODY[] {}", std::nullopt},
                                           {"* 1 FETCH (BODY[] {-1}", std::nullopt},
                                           {"* 1 FETCH (BODY[] {+1}", std::nullopt},
                                           {"* 1 FETCH (BODY[] {1a}", std::nullopt},
                                           {"{99999999999999999999999}", std::nullopt},
                                           {"}", std::nullopt},
                                           {"", std::nullopt}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(AnnouncedLiteral(c.line), c.size);
    }
}

// A message is refused as cut short by it: a size read wrongly would refuse good mail, or none.
TEST(ImapFetchSize, IsTheRfc822SizeItemAlone) {
    struct Case {
        ImapResponse response;
        std::int64_t size;
    };
    // Zero stands for a size that is missing, malformed or too large. In the last row the text
    // 1133 is the content of the RFC822.HEADER literal and must not be taken for a size.
    for (const Case& c :
         std::vector<Case>{{{"* 1 FETCH (UID 4 RFC822.SIZE 1133 BODY[] {1})", {"x"}}, 1133},
                           {{"* 1 FETCH (UID 4 BODY[] {1} rfc822.size 7)", {"x"}}, 7},
                           {{"* 1 FETCH (UID 4 BODY[] {1})", {"x"}}, 0},
                           {{"* 1 FETCH (UID 4 RFC822.SIZE 12x BODY[] {1})", {"x"}}, 0},
                           {{"* 1 FETCH (UID 4 RFC822.SIZE 99999999999999999999 BODY[] {1})", {"x"}}, 0},
                           {{"* 1 FETCH (UID 4 RFC822.HEADER {4} BODY[] {1})", {"1133", "x"}}, 0}}) {
        SCOPED_TRACE(c.response.Text);
        const std::optional<ImapFetch> fetch = ParseImapFetch(c.response);
        // An unreadable size does not spoil the rest: the FETCH itself is still returned.
        ASSERT_TRUE(fetch.has_value());
        EXPECT_EQ(fetch->Size, c.size);
    }
}

// The deletion compares it with the listing's: a value read wrongly would delete nothing, or the wrong mail.
TEST(ImapUidValidity, IsReadFromTheUntaggedOkAlone) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> validity;
    };
    // The value is an unsigned 32-bit number. 3857529045 lies above the signed maximum of
    // 2147483647 and must still be read; 4294967296 is one more than fits and gives nothing
    // instead of wrapping to 0. The closing bracket is required, since without it the digits might
    // be cut short.
    for (const Case& c : std::vector<Case>{{"* OK [UIDVALIDITY 3857529045] UIDs valid", 3857529045U},
                                           {"* ok [uidvalidity 1]", 1U},
                                           {"* OK [UIDVALIDITY 4294967296] zu groß", std::nullopt},
                                           {"* OK [UIDVALIDITY -1]", std::nullopt},
                                           {"* OK [UIDVALIDITY 12", std::nullopt},
                                           {"* OK [UIDVALIDITY ]", std::nullopt},
                                           {"* OK [UIDNEXT 4392] Predicted next UID", std::nullopt},
                                           {"* NO [UIDVALIDITY 5]", std::nullopt},
                                           {"", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseImapUidValidity(c.text), c.validity);
    }
}

}  // namespace
}  // namespace Varnok::Components
