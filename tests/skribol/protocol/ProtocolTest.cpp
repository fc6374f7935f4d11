/*
 * Checks the frame layer and the message codec, which between them carry an editor request and its
 * result over a Unix stream socket. The socket tests put raw bytes or an encoded payload in at one
 * end and look at what Receive makes of them at the other: a frame, a time-out, a close or a
 * ProtocolError. The message tests leave the socket out and hand encoded or hand-built payloads
 * straight to the decoders. The hand-built ones repeat the codec's field order, so a change of the
 * layout has to be made here as well.
 */
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "protocol/Bounds.h"
#include "protocol/Channel.h"
#include "protocol/Codec.h"
#include "protocol/Messages.h"

namespace {

using Skribol::Globals;
using namespace Skribol::Protocol;

// fds_[0] is the sending end, fds_[1] the receiving one. The tests that loop over a table call
// SetUp and TearDown themselves, to give each row a pair of its own.
class SocketPair : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_.data()), 0); }
    void TearDown() override {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    // Goes past Channel, so a test can send bytes that are no proper frame. Nobody reads
    // meanwhile, so this is for short input: more than the socket buffer holds would block here.
    void Raw(const std::string& bytes) {
        ASSERT_EQ(::send(fds_[0], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    // The other end still reads what was sent before and then meets the end of the stream. The -1
    // keeps TearDown from closing a number that may by then belong to another descriptor.
    void HangUp() {
        ::close(fds_[0]);
        fds_[0] = -1;
    }
    // A 32-bit length and an 8-bit kind, neither checked, so a test can announce a payload it
    // never sends.
    static std::string Header(std::uint32_t size, std::uint8_t kind) {
        Writer out;
        out.U32(size);
        out.U8(kind);
        return out.Bytes();
    }
    [[nodiscard]] Channel Near() const { return Channel(fds_[0]); }
    [[nodiscard]] Channel Far() const { return Channel(fds_[1]); }

    std::array<int, 2> fds_{-1, -1};
};

TEST_F(SocketPair, AnOpenRequestArrivesWholeWithAbsentAndEmptyTextsApart) {
    OpenRequest request;
    request.Title = "Titel";
    request.HwndOwner = 0x1234567890ULL;
    request.TraceOn = true;
    request.MailServerParams.emplace();
    request.MailServerParams->Server = "smtp.example.org";
    request.MailServerParams->Password = "geheim";
    request.MailServerParams->Port = 587;
    request.MailServerParams->UseSSL = true;
    request.MailServerParams->AuthType = 3;
    request.MailContentInfoInput.To = "a@example.org";
    request.MailContentInfoInput.Subject = "";
    // 3,145,728 bytes, so the payload arrives in pieces and Receive has to put them together.
    request.MailContentInfoInput.TextBody = std::string(3 * 1024 * 1024, 'x');
    request.MailContentInfoInput.Wichtigkeit = 2;
    request.MailContentInfoInput.HtmlMail = true;
    // Mixed values: one flag is later checked as false and one as true, so a decoder that sets
    // them all alike fails.
    request.EditorControlSettings = Globals::MailEditorControlSettings{true, false, true, false, true};
    request.HostSearch = true;

    // Larger than the socket's buffer: sent while the other side reads.
    std::string payload = EncodeOpen(request);
    Frame frame;
    // The thread borrows payload by reference; the join below comes before payload goes out of
    // scope.
    std::thread sender([&] { Near().Send(Kind::Open, payload); });
    ASSERT_EQ(Far().Receive(frame), Received::Frame);
    sender.join();
    ASSERT_EQ(frame.kind, Kind::Open);
    const OpenRequest got = DecodeOpen(frame.payload);
    EXPECT_EQ(got.Title, request.Title);
    EXPECT_EQ(got.HwndOwner, request.HwndOwner);
    EXPECT_TRUE(got.TraceOn);
    ASSERT_TRUE(got.MailServerParams);
    EXPECT_EQ(got.MailServerParams->Server, "smtp.example.org");
    // User was never set and Subject was set to "": the first must come back as nullopt, the
    // second as an empty string.
    EXPECT_EQ(got.MailServerParams->User, std::nullopt);
    EXPECT_EQ(got.MailServerParams->Password, "geheim");
    EXPECT_EQ(got.MailServerParams->Port, 587);
    EXPECT_TRUE(got.MailServerParams->UseSSL);
    EXPECT_EQ(got.MailServerParams->AuthType, 3);
    EXPECT_EQ(got.MailContentInfoInput.From, std::nullopt);
    EXPECT_EQ(got.MailContentInfoInput.Subject, "");
    EXPECT_EQ(got.MailContentInfoInput.TextBody, request.MailContentInfoInput.TextBody);
    EXPECT_EQ(got.MailContentInfoInput.Wichtigkeit, 2);
    ASSERT_TRUE(got.EditorControlSettings);
    EXPECT_FALSE(got.EditorControlSettings->BtnCCActive);
    EXPECT_TRUE(got.EditorControlSettings->BtnAlleAbbrechenVisible);
    EXPECT_TRUE(got.HostSearch);
}

// The end of the stream counts as a close here because no byte of a header has arrived. Silence
// has to be tried first, since a hang-up cannot be undone.
TEST_F(SocketPair, AHangUpBetweenFramesIsClosedAndSilenceIsATimeOut) {
    Frame frame;
    EXPECT_EQ(Far().Receive(frame, 50), Received::TimedOut);
    HangUp();
    EXPECT_EQ(Far().Receive(frame), Received::Closed);
}

TEST_F(SocketPair, FramesThatAreCutOffTooLargeOrOfNoKnownKindAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first row gives its length because its second byte is a NUL, which would end a plain C
    // string. The second announces ten bytes and delivers three.
    const Case cases[] = {
        {"cut in the header", std::string("\x05\x00", 2)},
        {"cut in the payload", Header(10, 13) + "abc"},
        {"too large", Header(static_cast<std::uint32_t>(MaxPayloadBytes + 1), 13)},
        {"largest length there is", Header(0xFFFFFFFFU, 13)},
        {"unknown kind", Header(0, 99)},
        {"kind zero", Header(0, 0)},
    };
    for (const Case& c : cases) {
        SetUp();
        Raw(c.bytes);
        // With the near end closed, Receive cannot wait for the missing bytes: it has to decide on
        // what is there.
        HangUp();
        Frame frame;
        EXPECT_THROW(Far().Receive(frame), ProtocolError) << c.name;
        TearDown();
    }
}

TEST_F(SocketPair, AHeaderAnnouncingMoreThanItsKindHoldsIsRefusedBeforeAnyPayload) {
    struct Case {
        const char* name;
        std::uint32_t size;
        Kind kind;
    };
    // The bounds go by kind: a trace state is a single bool, so two bytes are already too many,
    // and an acceptance may not announce even one.
    const Case cases[] = {
        {"beyond every bound", static_cast<std::uint32_t>(MaxPayloadBytes + 1), Kind::Result},
        {"largest length there is", 0xFFFFFFFFU, Kind::Open},
        {"a search request", 9, Kind::SearchRequest},
        {"a trace state", 2, Kind::TraceState},
        {"an empty confirmation", 1, Kind::BoxConfirmed},
        {"an acceptance", 1, Kind::Accepted},
        {"a failure box", static_cast<std::uint32_t>(MaxBoxTextBytes + 257), Kind::FailureBox},
    };
    for (const Case& c : cases) {
        SetUp();
        // The sender stays and sends nothing more: the refusal must not wait for the payload.
        Raw(Header(c.size, static_cast<std::uint8_t>(c.kind)));
        Frame frame;
        // Caught by hand rather than with EXPECT_THROW, because the text matters: "zu gross" tells
        // a refusal for size from other protocol errors.
        try {
            Far().Receive(frame);
            ADD_FAILURE() << c.name << ": taken";
        } catch (const ProtocolError& e) {
            EXPECT_NE(std::string(e.what()).find("zu gross"), std::string::npos)
                << c.name << ": " << e.what();
        }
        TearDown();
    }
}

// The length announced is just within the bound, so the header passes and the refusal comes from
// the hang-up after 1000 bytes. ru_maxrss is the peak of the process, so a buffer of the announced
// size that was filled and freed again would still show.
TEST_F(SocketPair, APayloadIsHeldAsItArrivesNotAsItsHeaderAnnounces) {
    rusage before{};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &before), 0);
    Raw(Header(static_cast<std::uint32_t>(MaxPayloadBytes), static_cast<std::uint8_t>(Kind::Open)) +
        std::string(1000, 'x'));
    HangUp();
    Frame frame;
    EXPECT_THROW(Far().Receive(frame), ProtocolError);
    rusage after{};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &after), 0);
    // In kilobytes: far below the 256 MiB announced.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32L * 1024L);
}

TEST(Messages, APrefillBeyondItsBoundsIsRefusedWithTheFieldsName) {
    using Content = Varnok::SendMail::MailContentInfo;
    struct Case {
        const char* name;
        // A pointer to member lets one loop set and read a different field for each row.
        std::optional<std::string> Content::*field;
        std::size_t bound;
        const char* says;
    };
    const Case cases[] = {
        {"To", &Content::To, MaxAddressBytes, "Die Empfängerliste \"An\" ist zu lang"},
        {"CC", &Content::CC, MaxAddressBytes, "Die Empfängerliste \"CC\" ist zu lang"},
        {"BCC", &Content::BCC, MaxAddressBytes, "Die Empfängerliste \"BCC\" ist zu lang"},
        {"Subject", &Content::Subject, MaxSubjectBytes, "Der Betreff ist zu lang"},
    };
    for (const Case& c : cases) {
        OpenRequest request;
        // Exactly the bound is still taken. The text body is one byte longer than that, which
        // shows that the field's bound does not apply to it.
        request.MailContentInfoInput.*c.field = std::string(c.bound, 'a');
        request.MailContentInfoInput.TextBody = std::string(c.bound + 1, 'b');
        EXPECT_EQ(PrefillBeyondBounds(request.MailContentInfoInput), std::nullopt) << c.name;
        EXPECT_EQ(DecodeOpen(EncodeOpen(request)).MailContentInfoInput.*c.field, std::string(c.bound, 'a'));

        (request.MailContentInfoInput.*c.field)->push_back('a');
        // One byte more is refused, and the message has to name both the field and its bound.
        const auto refusal = PrefillBeyondBounds(request.MailContentInfoInput);
        ASSERT_TRUE(refusal) << c.name;
        EXPECT_NE(refusal->find(c.says), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find(std::to_string(c.bound)), std::string::npos) << *refusal;
        // Nor does the editor program take it from anyone.
        EXPECT_THROW(DecodeOpen(EncodeOpen(request)), ProtocolError) << c.name;
    }
}

TEST(Messages, ABoxTextBeyondItsBoundIsCutBetweenCharactersWithANote) {
    EXPECT_EQ(BoxText(std::string(MaxBoxTextBytes, 'a')), std::string(MaxBoxTextBytes, 'a'));
    // A two-byte character across the bound is left out whole.
    const std::string text = std::string(MaxBoxTextBytes - 1, 'a') + "ü" + std::string(50 * 1024 * 1024, 'b');
    const std::string shown = BoxText(text);
    // The "ü" would take the last byte within the bound and the first beyond it. The cut therefore
    // falls one byte earlier, and the line break before the note takes the free place.
    EXPECT_EQ(shown.substr(0, MaxBoxTextBytes), std::string(MaxBoxTextBytes - 1, 'a') + "\n");
    EXPECT_NE(
        shown.find("gekürzt: " + std::to_string(MaxBoxTextBytes - 1) + " von " + std::to_string(text.size())),
        std::string::npos)
        << shown;
    // MaxBoxTextBytes - 1 bytes of text are kept, which leaves at most 100 for the line break and
    // the note.
    EXPECT_LT(shown.size(), MaxBoxTextBytes + 100);
    // It fits the frame of a failure box.
    EXPECT_LE(EncodeFailureBox(shown).size(), MaxPayloadFor(Kind::FailureBox));
}

// Each writer breaks one rule: a bool that is neither 0 nor 1, a byte left over, a text of 1000
// bytes that holds one, a result code that does not exist, and two results whose code and content
// do not go together.
TEST(Messages, PayloadsThatDoNotHoldWhatTheirKindSaysAreRefused) {
    Writer badBool;
    badBool.U8(2);
    Writer trailing;
    trailing.Bool(true);
    trailing.U8(0);
    Writer longText;
    longText.Bool(true);
    longText.U32(1000);
    longText.U8('a');
    Writer unknownCode;
    unknownCode.I32(7);
    unknownCode.Bool(false);
    Writer sentWithoutContent;
    sentWithoutContent.I32(Globals::GESENDET);
    sentWithoutContent.Bool(false);
    Writer cancelledWithContent;
    cancelledWithContent.I32(Globals::ABGEBROCHEN);
    cancelledWithContent.Bool(true);
    // Nine absent texts, then two flags with the number between them: a complete content record,
    // so it is the cancelled code that gets it refused.
    for (int i = 0; i < 9; ++i) cancelledWithContent.Bool(false);
    cancelledWithContent.Bool(false);
    cancelledWithContent.I32(0);
    cancelledWithContent.Bool(false);

    EXPECT_THROW(DecodeTraceState(badBool.Bytes()), ProtocolError);
    EXPECT_THROW(DecodeTraceState(trailing.Bytes()), ProtocolError);
    EXPECT_THROW(DecodeSearchAnswer(longText.Bytes()), ProtocolError);
    EXPECT_THROW(DecodeSearchRequest(""), ProtocolError);
    EXPECT_THROW(DecodeOpen(std::string(3, '\0')), ProtocolError);
    EXPECT_THROW(DecodeResult(unknownCode.Bytes()), ProtocolError);
    EXPECT_THROW(DecodeResult(sentWithoutContent.Bytes()), ProtocolError);
    EXPECT_THROW(DecodeResult(cancelledWithContent.Bytes()), ProtocolError);
}

TEST(Messages, AResultCarriesTheCollectedContentExactlyForSentAndLater) {
    EditorResult sent;
    sent.RetVal = Globals::SPAETER_SENDEN;
    sent.MailContentInfoOutput.emplace();
    sent.MailContentInfoOutput->Subject = "Grüße";
    sent.MailContentInfoOutput->Emfangsbestaetigung = true;
    const EditorResult got = DecodeResult(EncodeResult(sent));
    EXPECT_EQ(got.RetVal, Globals::SPAETER_SENDEN);
    ASSERT_TRUE(got.MailContentInfoOutput);
    EXPECT_EQ(got.MailContentInfoOutput->Subject, "Grüße");
    EXPECT_TRUE(got.MailContentInfoOutput->Emfangsbestaetigung);

    // A cancelled result has no content to carry, and its code must survive the round trip without
    // one.
    EditorResult cancelled;
    cancelled.RetVal = Globals::ALLE_ABGEBROCHEN;
    EXPECT_EQ(DecodeResult(EncodeResult(cancelled)).RetVal, Globals::ALLE_ABGEBROCHEN);
}

}  // namespace
