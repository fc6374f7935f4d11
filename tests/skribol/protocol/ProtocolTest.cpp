/*
 * Checks framing and message coding: frames travel through a connected pair of Unix stream
 * sockets, while the payload decoders are also fed bytes built by hand. In the socket tests end 0
 * writes and end 1 reads; a Channel is made on the spot around a descriptor that the fixture
 * opened. Malformed input must end in ProtocolError, whereas silence and a hang-up between frames
 * come back as ordinary results of Receive.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "protocol/Channel.h"
#include "protocol/Codec.h"
#include "protocol/Messages.h"

namespace {

using Skribol::Globals;
using namespace Skribol::Protocol;

class SocketPair : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_.data()), 0); }
    void TearDown() override {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    // Bypasses Channel::Send, so the test decides each byte on the wire. A short write fails the
    // check, as the frame would then be cut at another place than the case intends.
    void Raw(const std::string& bytes) {
        ASSERT_EQ(::send(fds_[0], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    void HangUp() {
        ::close(fds_[0]);
        // With -1 here TearDown skips this end; otherwise it would close a number that may by then
        // belong to another file.
        fds_[0] = -1;
    }
    // The size comes first, then the kind. Nothing ties the size to what follows, so a case can
    // promise more bytes than it sends.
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
    // Needs more than 32 bits, so a handle shortened on the way would fail the comparison below.
    request.HwndOwner = 0x1234567890ULL;
    request.TraceOn = true;
    request.MailServerParams.emplace();
    request.MailServerParams->Server = "smtp.example.org";
    request.MailServerParams->Password = "geheim";
    request.MailServerParams->Port = 587;
    request.MailServerParams->UseSSL = true;
    request.MailContentInfoInput.To = "a@example.org";
    // Empty but present, while From is left unset: the two must arrive as "" and as no value.
    request.MailContentInfoInput.Subject = "";
    request.MailContentInfoInput.TextBody = std::string(3 * 1024 * 1024, 'x');
    request.MailContentInfoInput.Wichtigkeit = 2;
    request.MailContentInfoInput.HtmlMail = true;
    request.EditorControlSettings = Globals::MailEditorControlSettings{true, false, true, false, true};
    request.HostSearch = true;

    // Larger than the socket's buffer: sent while the other side reads.
    std::string payload = EncodeOpen(request);
    Frame frame;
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
    EXPECT_EQ(got.MailServerParams->User, std::nullopt);
    EXPECT_EQ(got.MailServerParams->Password, "geheim");
    EXPECT_EQ(got.MailServerParams->Port, 587);
    EXPECT_TRUE(got.MailServerParams->UseSSL);
    EXPECT_EQ(got.MailContentInfoInput.From, std::nullopt);
    EXPECT_EQ(got.MailContentInfoInput.Subject, "");
    EXPECT_EQ(got.MailContentInfoInput.TextBody, request.MailContentInfoInput.TextBody);
    EXPECT_EQ(got.MailContentInfoInput.Wichtigkeit, 2);
    ASSERT_TRUE(got.EditorControlSettings);
    EXPECT_FALSE(got.EditorControlSettings->BtnCCActive);
    EXPECT_TRUE(got.EditorControlSettings->BtnAlleAbbrechenVisible);
    EXPECT_TRUE(got.HostSearch);
}

// The silent case has to come first, while the other end is still open; after HangUp the same call
// reports Closed instead of TimedOut.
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
    // The explicit length 2 keeps the NUL byte of the first case, which a plain literal would
    // lose. "Cut in the payload" promises 10 bytes and delivers 3. The two unknown kinds promise 0
    // bytes, so nothing is missing from them and the kind alone must be refused.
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
        // The bytes already sent stay readable after the close, and the end of the stream then
        // shows Receive that no more will come.
        HangUp();
        Frame frame;
        EXPECT_THROW(Far().Receive(frame), ProtocolError) << c.name;
        TearDown();
    }
}

TEST(Messages, PayloadsThatDoNotHoldWhatTheirKindSaysAreRefused) {
    // A Bool is one byte, and 2 is neither of its two values.
    Writer badBool;
    badBool.U8(2);
    // A complete Bool followed by one byte too many: leftovers count as an error too.
    Writer trailing;
    trailing.Bool(true);
    trailing.U8(0);
    // A text marked present that claims 1000 bytes and has one.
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
    // The reverse of the case before: a cancelled result that brings content, here nine absent
    // texts, then a flag, a number and a flag.
    Writer cancelledWithContent;
    cancelledWithContent.I32(Globals::ABGEBROCHEN);
    cancelledWithContent.Bool(true);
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
    // Five characters but seven bytes in UTF-8, so a length counted in characters would cut the
    // text.
    sent.MailContentInfoOutput->Subject = "Grüße";
    sent.MailContentInfoOutput->Emfangsbestaetigung = true;
    const EditorResult got = DecodeResult(EncodeResult(sent));
    EXPECT_EQ(got.RetVal, Globals::SPAETER_SENDEN);
    ASSERT_TRUE(got.MailContentInfoOutput);
    EXPECT_EQ(got.MailContentInfoOutput->Subject, "Grüße");
    EXPECT_TRUE(got.MailContentInfoOutput->Emfangsbestaetigung);

    // A cancelled result has no content and must still pass, unlike the cancelled one with content
    // above.
    EditorResult cancelled;
    cancelled.RetVal = Globals::ALLE_ABGEBROCHEN;
    EXPECT_EQ(DecodeResult(EncodeResult(cancelled)).RetVal, Globals::ALLE_ABGEBROCHEN);
}

}  // namespace
