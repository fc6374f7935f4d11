/*
 * Checks GetMail::IsInfoMail against a table of subjects. The rows fix the rule: "id:" in any
 * case, at the start or after white space, then nothing but digits (or none) up to a space or the
 * end.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "records/GetMail.h"

namespace {

using Varnok::GetMail;

struct SubjectCase {
    const char* Name;
    std::optional<std::string> Subject;
    bool InfoMail;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SubjectCase. It prints the name alone, which keeps the 200000-digit subjects out of the log.
void PrintTo(const SubjectCase& c, std::ostream* os) {
    *os << c.Name;
}

class IsInfoMailTest : public testing::TestWithParam<SubjectCase> {};

TEST_P(IsInfoMailTest, TellsInfoMailsBySubject) {
    EXPECT_EQ(GetMail::IsInfoMail(GetParam().Subject), GetParam().InfoMail);
}

// One valid tag is enough: in "id:5, Kopie id:6" the comma spoils the first tag, but the second
// runs to the end. The long digit runs need a scan whose stack use does not grow with the
// subject's length. White space includes Unicode blanks such as U+00A0 and U+3000, while a letter
// or stray byte directly before the tag rules it out.
INSTANTIATE_TEST_SUITE_P(
    Subjects, IsInfoMailTest,
    testing::Values(
        // The tag where it counts.
        SubjectCase{"UpperCaseAtStart", "ID:815", true},
        SubjectCase{"AfterWordAndSpace", "Bericht id: 42", true},
        SubjectCase{"AfterReply", "Re: ID:77", true}, SubjectCase{"TagAlone", "id:", true},
        SubjectCase{"SpaceThenWord", "id: x", true}, SubjectCase{"MixedCase", "iD: 5", true},
        SubjectCase{"SecondTagCounts", "id:5, Kopie id:6", true},
        SubjectCase{"AfterTab", "Bericht\tid:1", true}, SubjectCase{"DigitsThenSpace", "id:12 Folge", true},
        SubjectCase{"TrailingSpaceAfterTag", "Meldung id: ", true},
        SubjectCase{"AfterNoBreakSpace", "Bericht\u00A0id:42", true},
        SubjectCase{"AfterIdeographicSpace", "\u5831\u544A\u3000id:9", true},
        SubjectCase{"AfterStrayByteAndSpace", "\xff id:5", true},
        SubjectCase{"UmlautsAround", "Gr\u00FC\u00DFe id:3 \u00C4rger", true},
        SubjectCase{"LongDigitRun", "id:" + std::string(200000, '7'), true},
        // The tag inside a word, or followed by anything but digits up to a space.
        SubjectCase{"InsideWord", "Kid:5", false}, SubjectCase{"InParentheses", "(id:5)", false},
        SubjectCase{"CommaAfterDigits", "id:5,", false}, SubjectCase{"LetterAfterTag", "id:x", false},
        SubjectCase{"LetterAfterDigits", "id:12x", false}, SubjectCase{"SpaceBeforeColon", "ID : 5", false},
        SubjectCase{"AfterUmlaut", "\u00FCid:5", false}, SubjectCase{"AfterStrayByte", "\xffid:5", false},
        SubjectCase{"TagCutShort", "Bericht id", false}, SubjectCase{"NoTag", "Monatsbericht 42", false},
        SubjectCase{"LongDigitRunThenLetter", "id:" + std::string(200000, '7') + "x", false},
        // No subject to speak of.
        SubjectCase{"Absent", std::nullopt, false}, SubjectCase{"Empty", "", false},
        SubjectCase{"Spaces", "   ", false}, SubjectCase{"LineBreaksAndTabs", "\t\r\n ", false},
        SubjectCase{"NoBreakSpacesOnly", "\u00A0\u2003", false}),
    [](const testing::TestParamInfo<SubjectCase>& info) { return std::string(info.param.Name); });

}  // namespace
