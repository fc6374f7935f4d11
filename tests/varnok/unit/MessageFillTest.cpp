#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "components/failures/MailException.h"
#include "components/mime/MessageFile.h"

namespace Varnok::Components {
namespace {

using ::testing::HasSubstr;

// Several of the fill's write blocks, in pieces that do not line up with them.
std::string Pattern() {
    std::string bytes;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024 + 17; ++i)
        bytes += std::to_string(i) + (i % 7 ? "," : "\r\n");
    return bytes;
}

std::string ReadAll(MessageBytes& message, std::size_t chunk) {
    std::string out;
    std::string buffer(chunk, '\0');
    for (std::size_t n; (n = message.Read(buffer.data(), buffer.size())) > 0;) out.append(buffer.data(), n);
    return out;
}

TEST(BackgroundMessage, ReaderGetsEveryByteInOrderAndCanReadAgain) {
    const std::string expected = Pattern();
    TempFileMessage message;
    message.FillInBackground([&expected](MessageFill& fill) {
        for (std::size_t at = 0; at < expected.size(); at += 1000) {
            if (!fill.Append(expected.data() + at, std::min<std::size_t>(1000, expected.size() - at))) {
                throw MailException("Schreiben abgelehnt");
            }
        }
    });
    EXPECT_EQ(message.KnownSize(), std::nullopt);
    EXPECT_EQ(ReadAll(message, 16 * 1024 + 3), expected);
    EXPECT_EQ(message.Size(), expected.size());
    message.Rewind();
    EXPECT_EQ(ReadAll(message, 4096), expected);
}

TEST(BackgroundMessage, WritersFailureReachesTheReader) {
    TempFileMessage message;
    message.FillInBackground([](MessageFill& fill) {
        const std::string block(300 * 1024, 'x');
        if (!fill.Append(block.data(), block.size())) return;
        throw MailException("Der Anhang ist nicht mehr lesbar");
    });
    try {
        (void)ReadAll(message, 4096);
        FAIL() << "a half-written message read to its end";
    } catch (const MailException& e) {
        EXPECT_THAT(e.Message(), HasSubstr("nicht mehr lesbar"));
    }
    EXPECT_THROW((void)message.Size(), MailException);
}

TEST(BackgroundMessage, DroppingTheMessageStopsTheWriter) {
    auto refused = std::make_shared<std::atomic<bool>>(false);
    {
        TempFileMessage message;
        message.FillInBackground([refused](MessageFill& fill) {
            const std::string block(64 * 1024, 'y');
            while (fill.Append(block.data(), block.size())) {
            }
            *refused = true;
        });
        char first[10];
        EXPECT_EQ(message.Read(first, sizeof first), sizeof first);
    }
    EXPECT_TRUE(*refused);
}

}  // namespace
}  // namespace Varnok::Components
