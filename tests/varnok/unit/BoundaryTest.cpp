/*
 * Checks the crossing between the C interface and the library in both directions. Inward, host
 * strings become UTF-8 and records become optionals in which null and empty stay distinct.
 * Outward, texts, arrays and records are copied into memory the host releases piece by piece. The
 * last test swaps in an allocator that fails on demand, to show that a half-built result is taken
 * back completely.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "boundary/HostText.h"
#include "boundary/NativeBoundary.h"

namespace Boundary = Varnok::Boundary;
using Varnok::SendMail;

namespace {

// Releases what the library handed out, as a host does.
void FreeContentRecord(VarnokMailContentInfo* record) {
    // The strings go first because their pointers are read from the record, which is freed last.
    // Absent fields are null, which free accepts.
    for (const char* field :
         {record->From, record->To, record->CC, record->BCC, record->Subject, record->Attachments,
          record->AttachmentsPath, record->TextBody, record->HTMLBody}) {
        std::free(const_cast<char*>(field));
    }
    std::free(record);
}

struct TextCase {
    const char* name;
    std::string host;
    std::string expected;
};

// GoogleTest finds this by the parameter's namespace and then prints the name in place of raw,
// possibly invalid bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class HostText : public testing::TestWithParam<TextCase> {};

TEST_P(HostText, IsReadAsUtf8OrElseByteByByteAsWindows1252) {
    EXPECT_EQ(Boundary::ReadHostString(GetParam().host.c_str()), GetParam().expected);
}

// One invalid sequence switches the whole text to Windows-1252. In the last case "ü" is the valid
// pair C3 BC, but the lone FC after it spoils the text, so the pair is read as "Ã¼" and FC as "ü".
// The truncated euro sign E2 82 likewise becomes "â‚". Overlong forms, surrogates and values above
// U+10FFFF count as invalid too.
INSTANTIATE_TEST_SUITE_P(
    Boundary, HostText,
    testing::Values(
        TextCase{"Empty", "", ""}, TextCase{"Ascii", "mail@example.org", "mail@example.org"},
        TextCase{"Utf8Kept", "Grüße €", "Grüße €"}, TextCase{"Utf8FourBytes", "\xf0\x9f\x98\x80", "😀"},
        TextCase{"Latin1Range",
                 "Gr\xfc\xdf"
                 "e",
                 "Grüße"},
        TextCase{"HighControlsOf1252", "\x80\x82\x84\x85\x8a\x8c\x91\x92\x93\x94\x96\x97\x99\x9c\x9f",
                 "€‚„…ŠŒ‘’“”–—™œŸ"},
        TextCase{"UnassignedBytesKeepTheirCodePoint", "\x81\x8d\x8f\x90\x9d",
                 "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
        TextCase{"Overlong", "\xc0\xaf", "À¯"}, TextCase{"Surrogate", "\xed\xa0\x80", "í\xc2\xa0€"},
        TextCase{"AboveUnicode", "\xf4\x90\x80\x80", "ô\xc2\x90€€"},
        TextCase{"Truncated", "Preis 5 \xe2\x82", "Preis 5 â‚"},
        TextCase{"MixedIsReadWhollyAs1252", "ü\xfc", "Ã¼ü"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostStrings, NullIsAbsentAndEmptyIsEmpty) {
    EXPECT_EQ(Boundary::ReadHostString(nullptr), std::nullopt);
    EXPECT_EQ(Boundary::ReadHostString(""), std::optional<std::string>(""));
}

TEST(HostStrings, OneMegabyteStringsArriveWhole) {
    const std::string utf8(1 << 20, 'x');
    EXPECT_EQ(Boundary::ReadHostString(utf8.c_str())->size(), utf8.size());
    // Each E4 byte turns into the two bytes C3 A4, so one megabyte grows to two. A buffer sized by
    // the input would be too small.
    const std::string latin(1 << 20, '\xe4');
    const auto read = Boundary::ReadHostString(latin.c_str());
    ASSERT_EQ(read->size(), 2U << 20U);
    EXPECT_TRUE(Boundary::IsValidUtf8(*read));
    EXPECT_EQ(read->substr(read->size() - 2), "ä");
}

TEST(ReadRecord, NullPointerIsAnAbsentRecord) {
    // The casts choose the overload; a bare nullptr would fit several.
    EXPECT_FALSE(Boundary::ReadRecord(static_cast<const VarnokMailServerParamsGet*>(nullptr)));
    EXPECT_FALSE(Boundary::ReadRecord(static_cast<const VarnokMailServerParamsSend*>(nullptr)));
    EXPECT_FALSE(Boundary::ReadRecord(static_cast<const VarnokMailContentInfo*>(nullptr)));
}

TEST(ReadRecord, ReceiveRecordKeepsNullAndEmptyApartAndReadsAnyNonZeroBoolAsTrue) {
    for (const VARNOK_BOOL host : {0, 1, 2, -1}) {
        // Negative and unusual numbers are passed on as they are: reading a record does not judge
        // ranges.
        const VarnokMailServerParamsGet in{"imap.example.org", "", nullptr, -5, 7, host, -1};
        const auto r = Boundary::ReadRecord(&in);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Server, "imap.example.org");
        EXPECT_EQ(r->User, std::optional<std::string>(""));
        EXPECT_EQ(r->Password, std::nullopt);
        EXPECT_EQ(r->Port, -5);
        EXPECT_EQ(r->Protocol, 7);
        EXPECT_EQ(r->UseSSL, host != 0) << host;
        EXPECT_EQ(r->AuthType, -1);
    }
}

TEST(ReadRecord, SendRecordReadsEveryField) {
    // The lone FC in the user name shows that record fields get the same decoding as single
    // strings.
    const VarnokMailServerParamsSend in{nullptr, "u\xfc", "", 777, 2, 0};
    const auto r = Boundary::ReadRecord(&in);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Server, std::nullopt);
    EXPECT_EQ(r->User, "uü");
    EXPECT_EQ(r->Password, std::optional<std::string>(""));
    EXPECT_EQ(r->Port, 777);
    EXPECT_TRUE(r->UseSSL);
    EXPECT_FALSE(r->UseAuthentication);
}

TEST(ReadRecord, ContentRecordReadsEveryFieldInItsPlace) {
    // The texts differ from field to field, so two swapped fields would be noticed. The flags are
    // 2 and -3, neither of them 1.
    const VarnokMailContentInfo in{"from", "to",   "",         "bcc", nullptr, "a.txt|b.txt",
                                   "/tmp", "Text", "<p>x</p>", 2,     7,       -3};
    const auto r = Boundary::ReadRecord(&in);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->From, "from");
    EXPECT_EQ(r->To, "to");
    EXPECT_EQ(r->CC, std::optional<std::string>(""));
    EXPECT_EQ(r->BCC, "bcc");
    EXPECT_EQ(r->Subject, std::nullopt);
    EXPECT_EQ(r->Attachments, "a.txt|b.txt");
    EXPECT_EQ(r->AttachmentsPath, "/tmp");
    EXPECT_EQ(r->TextBody, "Text");
    EXPECT_EQ(r->HTMLBody, "<p>x</p>");
    EXPECT_TRUE(r->Emfangsbestaetigung);
    EXPECT_EQ(r->Wichtigkeit, 7);
    EXPECT_TRUE(r->HtmlMail);
}

TEST(HandOut, TextIsACopyTheHostFrees) {
    struct Case {
        std::optional<std::string> text;
    };
    for (const auto& c : {Case{std::nullopt}, Case{""}, Case{"DoSendMail: MailServerParamsSend ist null"},
                          Case{std::string(1 << 20, 'y')}}) {
        char sentinel = 0;
        // Starting from a non-null value makes a skipped write visible: the absent text must set
        // the pointer to null.
        char* out = &sentinel;  // what the pointer held before is ignored
        Boundary::HandOutText(c.text, &out);
        if (!c.text) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(out), *c.text);
        std::free(out);
    }
    // A host that wants no text may pass null; the call has to return without writing.
    Boundary::HandOutText(std::string("ignored"), nullptr);
}

TEST(HandOut, StringArrayIsOneBlockOfSeparateStrings) {
    char** out = nullptr;
    // An empty list gives a null pointer, not an empty block, so the host has nothing to free.
    Boundary::HandOutStringArray({}, &out);
    EXPECT_EQ(out, nullptr);

    const std::vector<std::string> subjects{"id:1 Info", "", "Grüße", std::string(1 << 20, 'z')};
    Boundary::HandOutStringArray(subjects, &out);
    ASSERT_NE(out, nullptr);
    // Distinct addresses show that no two entries share memory, the empty one included, so each
    // can be freed by itself.
    std::set<const char*> distinct;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        ASSERT_NE(out[i], nullptr);
        EXPECT_EQ(std::string(out[i]), subjects[i]);
        distinct.insert(out[i]);
    }
    EXPECT_EQ(distinct.size(), subjects.size());
    // The entries go before the array, whose memory holds their addresses.
    for (std::size_t i = 0; i < subjects.size(); ++i) std::free(out[i]);
    std::free(out);
    Boundary::HandOutStringArray(subjects, nullptr);
}

TEST(HandOut, ContentRecordWritesNullOnlyForAbsentAndBoolsAsOneOrZero) {
    // A host record with BOOL 2 comes back with 1.
    const VarnokMailContentInfo host{"von@example.org", "",      nullptr,     "bcc",
                                     "Betreff \xfc",    nullptr, "*name.txt", "Text",
                                     nullptr,           2,       7,           0};
    const auto content = Boundary::ReadRecord(&host);
    ASSERT_TRUE(content);
    VarnokMailContentInfo* out = Boundary::HandOutContentRecord(*content);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->From, "von@example.org");
    ASSERT_NE(out->To, nullptr);
    EXPECT_STREQ(out->To, "");
    EXPECT_EQ(out->CC, nullptr);
    EXPECT_STREQ(out->BCC, "bcc");
    // The host's single byte FC comes back as UTF-8, so a round trip may change bytes though not
    // the text.
    EXPECT_STREQ(out->Subject, "Betreff ü");
    EXPECT_EQ(out->Attachments, nullptr);
    EXPECT_STREQ(out->AttachmentsPath, "*name.txt");
    EXPECT_STREQ(out->TextBody, "Text");
    EXPECT_EQ(out->HTMLBody, nullptr);
    EXPECT_EQ(out->Emfangsbestaetigung, 1);
    EXPECT_EQ(out->Wichtigkeit, 7);
    EXPECT_EQ(out->HtmlMail, 0);
    FreeContentRecord(out);

    // Clone turns absent texts into empty ones: the nine fields below arrive as "" where the unset
    // originals would give null.
    SendMail::MailContentInfo clone = SendMail::MailContentInfo{}.Clone();
    clone.HtmlMail = true;
    out = Boundary::HandOutContentRecord(clone);
    ASSERT_NE(out, nullptr);
    for (const char* field : {out->From, out->To, out->CC, out->BCC, out->Subject, out->Attachments,
                              out->AttachmentsPath, out->TextBody, out->HTMLBody}) {
        ASSERT_NE(field, nullptr);
        EXPECT_STREQ(field, "");
    }
    EXPECT_EQ(out->HtmlMail, 1);
    EXPECT_EQ(out->Emfangsbestaetigung, 0);
    FreeContentRecord(out);
}

// An allocator that refuses its n-th request and remembers what is still held.
struct StagedMemory {
    // Counted from 1, so 0 would refuse nothing.
    static inline int failAt = 0;
    static inline int requests = 0;
    // Blocks given out and not yet released. It must be empty after a failed hand-out, otherwise
    // something leaked.
    static inline std::set<void*> held;

    static void* Allocate(std::size_t size) noexcept {
        if (++requests == failAt) return nullptr;
        void* block = std::malloc(size);
        held.insert(block);
        return block;
    }
    // Null is tolerated as with free, so clean-up code may pass fields that were not filled.
    static void Release(void* block) noexcept {
        if (block == nullptr) return;
        held.erase(block);
        std::free(block);
    }
    // Resets the shared counters, so it has to be called again before each hand-out; otherwise the
    // numbering would continue from the previous one.
    static Boundary::TaskMemory Failing(int n) {
        failAt = n;
        requests = 0;
        held.clear();
        return {Allocate, Release};
    }
};

TEST(HandOut, FailedAllocationLeavesNullAndNothingHeld) {
    SendMail::MailContentInfo content;
    content.From = "a";
    content.CC = "";
    content.Subject = "b";
    content.HTMLBody = "c";  // four strings and the block: five requests
    const std::vector<std::string> items{"1", "2", "3"};
    // Every request of the record fails once. The array needs four requests, one for the block and
    // three for the strings, so n = 5 is beyond its last and it succeeds.
    for (int n = 1; n <= 5; ++n) {
        auto memory = StagedMemory::Failing(n);
        EXPECT_EQ(Boundary::HandOutContentRecord(content, memory), nullptr) << n;
        EXPECT_TRUE(StagedMemory::held.empty()) << "record, failing request " << n;

        memory = StagedMemory::Failing(n);
        char sentinel = 0;
        // A non-null marker that is only compared, not followed: it shows that failure overwrites
        // the old pointer with null.
        char** array = reinterpret_cast<char**>(&sentinel);
        Boundary::HandOutStringArray(items, &array, memory);
        if (n <= 4) {
            EXPECT_EQ(array, nullptr) << n;
            EXPECT_TRUE(StagedMemory::held.empty()) << "array, failing request " << n;
        } else {
            ASSERT_NE(array, nullptr);
            // Released through the same allocator that supplied the blocks, strings before the
            // array.
            for (int i = 0; i < 3; ++i) StagedMemory::Release(array[i]);
            StagedMemory::Release(array);
        }

        // A text takes a single request, so refusing the first covers its failure.
        memory = StagedMemory::Failing(1);
        char* text = &sentinel;
        Boundary::HandOutText(std::string("x"), &text, memory);
        EXPECT_EQ(text, nullptr);
    }
}

}  // namespace
