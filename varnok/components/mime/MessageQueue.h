#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "components/mime/MessageSink.h"

namespace Varnok::Components {

// A message handed from its writer to its reader in memory, a few blocks at a time: the writer waits while
// the reader is that far behind, so the memory stays the same whatever the size of the message. Read once.
class MessageQueue final : public MessageSink {
  public:
    static constexpr std::size_t BlockSize = 256 * 1024;
    static constexpr std::size_t QueuedBlocks = 4;

    MessageQueue() = default;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Writer side.
    std::span<char> Room(std::size_t least) override;
    bool Commit(std::size_t size) override;
    bool Flush() override;
    void Finish() override;
    void Fail(std::exception_ptr failure) override;

    // Reader side. Waits for bytes not written yet; 0 at the end; rethrows the writer's failure.
    std::size_t Read(char* buffer, std::size_t size);
    // The reader has gone: the writer's next call fails.
    void Cancel();

  private:
    struct Block {
        std::vector<char> bytes;  // empty: no block
        std::size_t size = 0;
    };
    bool HandOver();
    Block FreshBlock(std::unique_lock<std::mutex>& lock);

    Block writing_;               // writer only
    Block reading_;               // reader only
    std::size_t readOffset_ = 0;  // reader only

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> full_;
    std::vector<Block> spare_;
    bool finished_ = false;
    bool cancelled_ = false;
    std::exception_ptr failure_;
};

}  // namespace Varnok::Components
