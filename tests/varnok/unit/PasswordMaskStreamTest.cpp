#include <gtest/gtest.h>

#include <string>

#include "components/PasswordMask.h"
#include "components/PasswordMaskStream.h"

namespace {

using Varnok::Components::Base64Encode;
using Varnok::Components::PasswordMask;
using Varnok::Components::PasswordMaskStream;

struct StreamCase {
    const char* name;
    std::string password;
    std::string text;
    std::string masked;
};

class PasswordMaskInPieces : public testing::TestWithParam<StreamCase> {};

// Wherever the pieces end (inside the password, inside a character beside it, inside its padding), the text
// comes out as it would masked whole.
TEST_P(PasswordMaskInPieces, MasksAsTheWholeTextIsMasked) {
    const auto& c = GetParam();
    const PasswordMask mask("nutzer", c.password);
    ASSERT_EQ(mask.MaskQuoted(c.text), c.masked);
    for (std::size_t piece = 1; piece <= c.text.size(); ++piece) {
        PasswordMaskStream stream;
        std::string shown;
        for (std::size_t at = 0; at < c.text.size(); at += piece)
            shown += stream.Push(mask, c.text.substr(at, piece));
        shown += stream.Finish(mask);
        EXPECT_EQ(shown, c.masked) << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PasswordMaskInPieces,
    testing::Values(
        StreamCase{"LineFeed", "Zeile-1\nZeile-2", "Passwort:\nZeile-1\nZeile-2\nEnde Zeile-1\nZeile-2x",
                   "Passwort:\n********\nEnde Zeile-1\nZeile-2x"},
        StreamCase{"LineEnds", "\r\nGeheim\r\n", "a\r\nGeheim\r\nb", "a********b"},
        StreamCase{"GermanQuotes", "Geheim-Pw7",
                   "\xe2\x80\x9eGeheim-Pw7\xe2\x80\x9c Geheim-Pw7\xc3\xa4 \xc2\xa0Geheim-Pw7",
                   "\xe2\x80\x9e********\xe2\x80\x9c Geheim-Pw7\xc3\xa4 \xc2\xa0********"},
        StreamCase{"LettersBeforeAndAfter", "Pw7", "\xd0\xb6Pw7 \xf0\x9d\x90\x80Pw7 Pw7\xe4\xb8\x80 (Pw7)",
                   "\xd0\xb6Pw7 \xf0\x9d\x90\x80Pw7 Pw7\xe4\xb8\x80 (********)"},
        StreamCase{"Padding", "pw", Base64Encode("pw") + "x " + Base64Encode("pw").substr(0, 3) + "x",
                   "********x cHcx"},
        StreamCase{"Overlapping", "aa", "aaa aa aaaa aa", "aaa ******** aaaa ********"},
        StreamCase{"Chained", "a a", "a a a a a a", "********"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Repeat {
    std::string password;
    std::string unit;  // repeated to a line of a megabyte
    bool masked;       // whether each unit holds the password standing alone
};

// A password that overlaps itself, in a line that repeats it: a megabyte goes through at once, almost all of
// it shown as it arrives, and nothing waits longer than the longest form and a character.
TEST(PasswordMaskStream, ALongLineRepeatingAnOverlappingPasswordWaitsNoLongerThanItsForms) {
    for (const auto& r :
         {Repeat{"aa", "a", false}, Repeat{"aa", "aa ", true}, Repeat{"1111", "1", false},
          Repeat{"abab", "ab", false}, Repeat{"abab", "abab ", true}, Repeat{"a a", "a ", true}}) {
        const PasswordMask mask("nutzer", r.password);
        std::string line;
        while (line.size() < 1024 * 1024) line += r.unit;
        PasswordMaskStream stream;
        std::string shown;
        for (std::size_t at = 0; at < line.size(); at += 4096) {
            shown += stream.Push(mask, line.substr(at, 4096));
            ASSERT_LE(stream.Waiting(), mask.LongestForm() + 3) << r.password;
        }
        shown += stream.Finish(mask);
        EXPECT_EQ(stream.Waiting(), 0U);
        if (r.masked) {
            EXPECT_EQ(shown.find(r.password), std::string::npos) << r.password;
            EXPECT_EQ(shown, mask.MaskQuoted(line)) << r.password;
        } else {
            EXPECT_EQ(shown, line) << r.password;
        }
    }
}

}  // namespace
