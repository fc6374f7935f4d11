#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "components/Mail.h"

using Varnok::Components::Mail;

namespace {

struct SubjectCase {
    const char* name;
    std::string header;
    std::optional<std::string> subject;
};

class MailSubject : public ::testing::TestWithParam<SubjectCase> {};

TEST_P(MailSubject, IsDecodedFromTheHeader) {
    Mail mail;
    mail.Load(GetParam().header);
    EXPECT_EQ(mail.Subject(), GetParam().subject);
    EXPECT_EQ(mail.Content(), GetParam().header);
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, MailSubject,
    ::testing::Values(
        SubjectCase{"Utf8Q", "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= id:5\r\n\r\n", "Grüße id:5"},
        SubjectCase{"Utf8B", "Subject: =?utf-8?B?R3LDvMOfZQ==?=\r\n\r\n", "Grüße"},
        SubjectCase{"Latin1Q", "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=\r\n\r\n", "Grüße"},
        SubjectCase{"Windows1252", "Subject: =?windows-1252?Q?=80_f=FCr_Sie?=\r\n\r\n", "€ für Sie"},
        SubjectCase{"Latin1B", "Subject: =?iso-8859-1?b?/Hg=?=\r\n\r\n", "üx"},
        SubjectCase{"AdjacentWordsJoin", "Subject: =?UTF-8?Q?Be?= =?UTF-8?Q?richt?=\r\n\r\n", "Bericht"},
        SubjectCase{"Folded", "Subject: Bericht\r\n id: 42\r\nFrom: a@example.org\r\n\r\nbody\r\n",
                    "Bericht id: 42"},
        SubjectCase{"FoldedEncoded", "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n =?UTF-8?Q?_ID:815?=\r\n\r\n",
                    "Grüße ID:815"},
        // Each word padded on its own, as many mailers write a long subject: the words after it count too.
        SubjectCase{"PaddedBWordsJoin", "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n =?UTF-8?B?IGlkOjU=?=\r\n\r\n",
                    "Grüße id:5"},
        SubjectCase{"PaddedBWordsThenText", "Subject: =?utf-8?b?WA==?= =?utf-8?b?WQ==?= Bericht id:6\r\n\r\n",
                    "XY Bericht id:6"},
        SubjectCase{"CharacterSplitAcrossWords", "Subject: =?UTF-8?B?R3LD?= =?UTF-8?B?vMOfZQ==?=\r\n\r\n",
                    "Grüße"},
        SubjectCase{"Raw8BitUtf8",
                    "Subject: Gr\xc3\xbc\xc3\x9f"
                    "e\r\n\r\n",
                    "Grüße"},
        SubjectCase{"Raw8BitWindows1252",
                    "Subject: Gr\xfc\xdf"
                    "e \x80\r\n\r\n",
                    "Grüße €"},
        SubjectCase{"Empty", "Subject:\r\nFrom: a@example.org\r\n\r\n", ""},
        SubjectCase{"Absent", "From: a@example.org\r\nTo: b@example.org\r\n\r\nSubject: not a header\r\n",
                    std::nullopt},
        SubjectCase{"NoBytes", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailContent, KeepsEveryByteAsReceived) {
    const std::string raw =
        std::string("Subject: x\r\n\r\n.\r\n..\r\n\xff\xfe\r\nlast line without end", 46) +
        std::string(1, '\0') + "tail";
    Mail mail;
    mail.Load(raw);
    EXPECT_EQ(mail.Content(), raw);
    mail.Load("Subject: second\r\n\r\n");
    EXPECT_EQ(mail.Subject(), "second");
    EXPECT_EQ(mail.Content(), "Subject: second\r\n\r\n");
}

}  // namespace
