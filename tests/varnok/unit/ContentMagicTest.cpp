#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "components/mime/ContentMagic.h"

using Varnok::Components::ContentMagic;

namespace {

std::string Magic(const std::string& body) {
    return std::string("MIME-Magic\0\n", 12) + body;
}

// A test line: indent, offset, the value with its two-byte length, and what follows it.
std::string Line(const std::string& indent, int offset, const std::string& value,
                 const std::string& rest = "") {
    return indent + ">" + std::to_string(offset) + "=" + std::string(1, '\0') +
           std::string(1, static_cast<char>(value.size())) + value + rest + "\n";
}

TEST(ContentMagic, MatchesARuleWhereATopLevelTestAndOneOfItsSubTestsHold) {
    const auto magic = ContentMagic::Parse(
        Magic("[50:application/x-eins]\n" + Line("", 0, "EINS") + "[50:application/x-zwei]\n" +
              Line("", 0, "ZW") + Line("1", 10, "EI") + Line("1", 12, "XY") + Line("2", 14, "TI") +
              "[50:application/x-weit]\n" + Line("", 4, "RNG", "+8") + "[50:application/x-maske]\n" +
              Line("", 0, "\xf0\x0f", "&\xf0\x0f") + "[50:application/x-wort]\n" +
              Line("", 0, "\x01\x02\x03\x04", "~2") + "[50:text/x-prozent]\n" + Line("", 0, "%")));
    ASSERT_TRUE(magic);
    struct Case {
        std::string head;
        bool any;      // some rule matches
        bool nonText;  // some rule for a type other than text/* matches
    };
    const std::string pad(20, '.');
    for (const auto& c : std::vector<Case>{
             {"EINS" + pad, true, true},
             {"EIN", false, false},       // shorter than the value
             {"ZW" + pad, false, false},  // a sub-test must hold too
             {"ZW........EI" + pad, true, true},
             {"ZW..........XY" + pad, false, false},  // and below it one of its own
             {"ZW..........XYTI" + pad, true, true},
             {"....RNG" + pad, true, true},
             {"...........RNG" + pad, true, true},     // the last offset of the range
             {"............RNG" + pad, false, false},  // one past it
             {"\xf3\x5f" + pad, true, true},           // only the mask's bits count
             {"\x05\x0a" + pad, false, false},
             {"\x01\x02\x03\x04" + pad, true, true},  // words of two bytes, in either order
             {"\x02\x01\x04\x03" + pad, true, true},
             {"\x04\x03\x02\x01" + pad, false, false},
             {"%" + pad, true, false},
             {"", false, false},
         }) {
        EXPECT_EQ(magic->AnyRuleMatches(c.head, true), c.any) << c.head;
        EXPECT_EQ(magic->AnyRuleMatches(c.head, false), c.nonText) << c.head;
    }
}

TEST(ContentMagic, RefusesWhatIsNoMagicFile) {
    for (const std::string& file : {
             std::string("MIME-Magic\n"),                                            // no NUL in the header
             Magic(Line("", 0, "EINS")),                                             // a test before any rule
             Magic("[50:application/x-eins]\n" + Line("", 0, "EINS").substr(0, 8)),  // cut in its value
             Magic("[50:application/x-eins]\n" + Line("", 0, "EINS") +
                   Line("2", 4, "XY")),                                      // a level skipped
             Magic("[50:application/x-eins]\n" + Line("", 0, "EINS", "?")),  // something unknown after it
             Magic("[50 application/x-eins]\n" + Line("", 0, "EINS")),
         }) {
        EXPECT_FALSE(ContentMagic::Parse(file)) << file;
    }
    EXPECT_TRUE(ContentMagic::Parse(Magic("")));
}

struct GFree {
    void operator()(char* text) const noexcept { g_free(text); }
};

// Against the installed database and GIO itself: each rule's first test planted in random bytes, with or
// without its sub-tests holding. Where no rule for a type other than text/* matches, GIO's magic gives no
// such type either (its guess for the bytes alone is text or octet-stream).
TEST(ContentMagic, WhereNoRuleMatchesGioGivesNoTypeOtherThanText) {
    const auto& magic = ContentMagic::Installed();
    ASSERT_TRUE(magic);
    ASSERT_GT(magic->Rules().size(), 100U);
    std::mt19937 random(7);
    int withoutRule = 0;
    for (const auto& rule : magic->Rules()) {
        for (const auto& test : rule.Tests) {
            std::string head(4096, '\0');
            for (char& c : head) c = static_cast<char>(random());
            if (test.Offset + test.Value.size() <= head.size())
                head.replace(test.Offset, test.Value.size(), test.Value);
            if (magic->AnyRuleMatches(head, false)) continue;
            ++withoutRule;
            gboolean uncertain = FALSE;
            const std::unique_ptr<char, GFree> type(g_content_type_guess(
                nullptr, reinterpret_cast<const guchar*>(head.data()), head.size(), &uncertain));
            const std::string guessed(type.get());
            EXPECT_TRUE(guessed.starts_with("text/") || guessed == "application/octet-stream")
                << rule.Type << " gave " << guessed;
        }
    }
    EXPECT_GT(withoutRule, 100);
}

}  // namespace
