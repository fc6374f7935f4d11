/*
 * Checks messages whose bytes a writer function produces on a thread of its own while the test
 * reads them. The writer pushes into a MessageSink; the reader calls Read until it returns 0 or
 * throws the writer's failure. The parameterised tests run once over a temporary file and once
 * over the in-memory queue, and the last test covers the queue's limit alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "components/failures/MailException.h"
#include "components/mime/MessageFile.h"
#include "components/mime/StreamedMessage.h"

namespace Varnok::Components {
namespace {

using ::testing::HasSubstr;

// Several of the write blocks, in pieces that do not line up with them.
std::string Pattern() {
    // The running numbers make a lost, repeated or swapped stretch visible, which a constant fill
    // would hide.
    std::string bytes;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024 + 17; ++i)
        bytes += std::to_string(i) + (i % 7 ? "," : "\r\n");
    return bytes;
}

// It does not rewind, because a streamed message can be read only once. chunk is the room offered
// to each Read and must not be 0, or the loop would end at once.
std::string ReadAll(MessageBytes& message, std::size_t chunk) {
    std::string out;
    std::string buffer(chunk, '\0');
    for (std::size_t n; (n = message.Read(buffer.data(), buffer.size())) > 0;) out.append(buffer.data(), n);
    return out;
}

// A message written on a thread of its own while it is read: into a file, or through memory.
std::unique_ptr<MessageBytes> Background(bool streamed, MessageWriter writer) {
    if (streamed) return std::make_unique<StreamedMessage>(std::move(writer));
    auto file = std::make_unique<TempFileMessage>();
    file->FillInBackground(writer);
    return file;
}

// The parameter is true for the streamed form and false for the temporary file.
class BackgroundMessage : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(FileOrMemory, BackgroundMessage, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Streamed" : "TempFile"; });

TEST_P(BackgroundMessage, ReaderGetsEveryByteInOrder) {
    const std::string expected = Pattern();
    // Reads smaller than a write block, and reads with room for several.
    for (const std::size_t chunk : {std::size_t{16 * 1024 + 3}, std::size_t{600 * 1024 + 5}}) {
        SCOPED_TRACE(chunk);
        const auto message = Background(GetParam(), [&expected](MessageSink& sink) {
            // Appended pieces and room filled in place, mixed.
            for (std::size_t at = 0; at < expected.size();) {
                std::size_t n = std::min<std::size_t>(1000, expected.size() - at);
                // Offsets grow by 1000, so every third piece (0, 3000, 6000) is written in place
                // and the others are appended. Room may offer more than asked for; only the n
                // bytes committed count.
                if (at % 3000 == 0) {
                    const auto room = sink.Room(n);
                    ASSERT_GE(room.size(), n);
                    std::copy_n(expected.data() + at, n, room.data());
                    ASSERT_TRUE(sink.Commit(n));
                } else if (!sink.Append(expected.data() + at, n)) {
                    // Returning here would look like a normal end of the message, so a refusal is
                    // thrown and reaches the reader as a failure.
                    throw MailException("Schreiben abgelehnt");
                }
                at += n;
            }
        });
        EXPECT_EQ(message->KnownSize(), std::nullopt);
        message->Rewind();  // nothing read yet: allowed either way
        EXPECT_EQ(ReadAll(*message, chunk), expected);
        if (GetParam()) {
            EXPECT_THROW(message->Rewind(), MailException) << "a message read once was read again";
        } else {
            // Once the file has been read to its end its size is known, and it can be read again
            // from the start with another chunk size.
            EXPECT_EQ(message->Size(), expected.size());
            message->Rewind();
            EXPECT_EQ(ReadAll(*message, 4096), expected);
        }
    }
}

TEST_P(BackgroundMessage, WritersFailureReachesTheReader) {
    const auto message = Background(GetParam(), [](MessageSink& sink) {
        // These 300 KiB go out before the failure, so the reader gets good bytes first and has to
        // meet the exception instead of an ordinary end.
        const std::string block(300 * 1024, 'x');
        if (!sink.Append(block.data(), block.size())) return;
        throw MailException("Der Anhang ist nicht mehr lesbar");
    });
    try {
        (void)ReadAll(*message, 4096);
        FAIL() << "a half-written message read to its end";
    } catch (const MailException& e) {
        EXPECT_THAT(e.Message(), HasSubstr("nicht mehr lesbar"));
    }
    // The failure stays with the message: asking for the size afterwards throws too.
    EXPECT_THROW((void)message->Size(), MailException);
}

TEST_P(BackgroundMessage, DroppingTheMessageStopsTheWriter) {
    // The flag is shared with the writer so that it outlives the message, which is destroyed at
    // the end of the inner block.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    {
        const auto message = Background(GetParam(), [refused](MessageSink& sink) {
            const std::string block(64 * 1024, 'y');
            while (sink.Append(block.data(), block.size())) {
            }
            *refused = true;
        });
        char first[10];
        EXPECT_EQ(message->Read(first, sizeof first), sizeof first);
    }
    // This holds only if destroying the message makes Append return false and then waits for the
    // writer to finish. The writer has no other way out of its loop.
    EXPECT_TRUE(*refused);
}

TEST(StreamedMessage, WriterWaitsWhileTheReaderLags) {
    // Two blocks beyond a full queue are tolerated. The writer counts a block only after Append
    // has returned, so one it is still waiting to hand over is not included.
    constexpr std::size_t Bound = (MessageQueue::QueuedBlocks + 2) * MessageQueue::BlockSize;
    auto taken = std::make_shared<std::atomic<std::size_t>>(0);
    {
        StreamedMessage message([taken](MessageSink& sink) {
            const std::string block(64 * 1024, 'z');
            while (sink.Append(block.data(), block.size())) *taken += block.size();
        });
        char first[10];
        EXPECT_EQ(message.Read(first, sizeof first), sizeof first);
        // The queue holds at least this much; then the writer must wait for the reader.
        while (*taken < MessageQueue::QueuedBlocks * MessageQueue::BlockSize) std::this_thread::yield();
        // Gives a writer that failed to wait the time to run past the bound. The count is compared
        // after the block, when the message is gone and the number no longer changes.
        for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    }
    EXPECT_LE(*taken, Bound);
}

}  // namespace
}  // namespace Varnok::Components
