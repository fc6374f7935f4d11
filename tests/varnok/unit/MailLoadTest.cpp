/*
 * Loads raw header blocks into Mail and checks the decoded subject next to the untouched bytes,
 * then compares ReadPlainSubject with GMime on generated header blocks. ReadPlainSubject may leave
 * a block undecided; where it decides, its answer has to equal GMime's. The generated blocks come
 * from a fixed seed, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/Mail.h"
#include "components/mime/GMime.h"
#include "components/mime/PlainSubject.h"

using Varnok::Components::Mail;

namespace {

namespace C = Varnok::Components;

// An absent subject means the header has no such field; an empty string means the field is there
// without a value.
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
    // Decoding must leave the stored message as it came, encoded words and folding included.
    EXPECT_EQ(mail.Content(), GetParam().header);
}

// White space between two encoded words disappears, but a fold between plain words leaves one
// space. In CharacterSplitAcrossWords the first word decodes to "Gr" and the byte C3, the second
// starts with BC, so the bytes have to be joined before the charset is applied. Raw bytes that are
// not valid UTF-8, such as FC DF, are read as Windows-1252. Some literals are split before "e"
// because a hex escape would otherwise swallow that letter.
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
        // A CR that ends no line is white space, not nothing.
        SubjectCase{"BareCarriageReturn", "Subject: x\rid:5\r\n\r\n", "x id:5"},
        SubjectCase{"Empty", "Subject:\r\nFrom: a@example.org\r\n\r\n", ""},
        SubjectCase{"Absent", "From: a@example.org\r\nTo: b@example.org\r\n\r\nSubject: not a header\r\n",
                    std::nullopt},
        SubjectCase{"NoBytes", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailContent, KeepsEveryByteAsReceived) {
    // 46 is the exact length of the literal and has to change with it: a larger count would take
    // in the terminating NUL or read past the array. The NUL and "tail" after it show that the
    // content is not cut at a zero byte.
    const std::string raw =
        std::string("Subject: x\r\n\r\n.\r\n..\r\n\xff\xfe\r\nlast line without end", 46) +
        std::string(1, '\0') + "tail";
    Mail mail;
    mail.Load(raw);
    EXPECT_EQ(mail.Content(), raw);
    // A second Load on the same object has to replace both subject and content, with nothing left
    // from the first.
    mail.Load("Subject: second\r\n\r\n");
    EXPECT_EQ(mail.Subject(), "second");
    EXPECT_EQ(mail.Content(), "Subject: second\r\n\r\n");
}

// The subject GMime reads from a header block, as the reading of a whole message gets it.
std::optional<std::string> GMimeSubject(const std::string& header) {
    // GMime has to be initialised before its first object is created.
    C::EnsureGMime();
    C::GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(header.data(), header.size()));
    C::GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    C::GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    const char* subject = message ? g_mime_message_get_subject(message.get()) : nullptr;
    // The text belongs to the message, so it is copied into a string before the message is
    // released on return.
    return subject != nullptr ? std::optional<std::string>(subject) : std::nullopt;
}

// Header blocks from the pieces that decide how a subject is read: names in any case and with blanks before
// the colon, folding with blanks and tabs, blanks at either end, duplicates, malformed lines, encoded words,
// 8-bit bytes, CR and LF line ends. Wherever the plain reading decides, it says what GMime says.
TEST(PlainSubject, DecidesOnlyWhereItReadsAsGMimeDoes) {
    // "Sub ject", "Subjects" and the empty name come close to the field or are malformed, and must
    // not be taken for it unless GMime does so too.
    const std::vector<std::string> names = {"Subject", "subject", "SUBJECT",  "Subject ", "Subject\t", "From",
                                            "To",      "X-Seed",  "Sub ject", "Subjects", ""};
    const std::vector<std::string> pieces = {
        "Bericht", " ", "  ", "\t", "id:5", "x", "=?", "?=", "\xc3\xbc", "(a)", "\"q\"", ":", "\r", "=", "?"};
    unsigned seed = 12345;
    // Gives a number from 0 to bound - 1, so bound must not be 0. The upper bits are used because
    // the low bits of such a generator repeat after very few steps.
    const auto next = [&seed](unsigned bound) {
        seed = seed * 1103515245U + 12345U;
        return (seed >> 16) % bound;
    };
    int decided = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string end = next(4) == 0 ? "\n" : "\r\n";
        std::string header;
        const unsigned lines = 1 + next(4);
        for (unsigned l = 0; l < lines; ++l) {
            // Of ten kinds, one starts a continuation line, one a line without a colon, and the
            // other eight a named field. A continuation can also come first, with nothing before
            // it to continue.
            const unsigned kind = next(10);
            if (kind == 0) {
                header += (next(2) ? " " : "\t");  // a continuation line
            } else if (kind == 1) {
                header += "kein Feld";
            } else {
                header += names[next(static_cast<unsigned>(names.size()))] + (next(2) ? ":" : ": ");
            }
            // Up to four pieces follow, and about three in four are a harmless "ab"; otherwise
            // hardly any block would be plain enough to decide.
            for (unsigned p = next(5); p > 0; --p) {
                const std::string& piece = pieces[next(static_cast<unsigned>(pieces.size()))];
                header += next(4) == 0 ? piece : std::string("ab");
            }
            header += end;
        }
        // Two blocks in three get an empty line and a body whose "Subject:" line must not be read;
        // the others stop right after the last header line.
        if (next(3) != 0) header += end + "Subject: im Text" + end;
        const C::PlainSubject plain = C::ReadPlainSubject(header);
        if (!plain.Decided) continue;
        ++decided;
        EXPECT_EQ(plain.Subject, GMimeSubject(header)) << header;
    }
    // A reader that never decided would pass every comparison above, so more than a fifth of the
    // 3000 blocks have to be decided.
    EXPECT_GT(decided, 600) << "the plain reading should decide the common cases";
}

}  // namespace
