#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/mime/MessageSink.h"

namespace Varnok::Components {

// The bytes a writer has put into a message file so far, shared with the reader of the same file: the reader
// waits for bytes that are not there yet, the writer stops when nobody wants the rest any more.
class MessageFill final : public MessageSink {
  public:
    explicit MessageFill(int fd);  // takes the descriptor
    ~MessageFill() override;
    MessageFill(const MessageFill&) = delete;
    MessageFill& operator=(const MessageFill&) = delete;

    // Writer side.
    std::span<char> Room(std::size_t least) override;
    bool Commit(std::size_t size) override;
    bool Flush() override;
    void Finish() override;
    void Fail(std::exception_ptr failure) override;

    // Reader side. Both rethrow the writer's failure.
    // Waits until there is more than `offset` or the writer is done; returns how much there is.
    std::uint64_t WaitBeyond(std::uint64_t offset);
    std::uint64_t WaitForEnd();
    void Cancel();

  private:
    bool WriteOut();
    std::uint64_t Available(std::unique_lock<std::mutex>& lock, std::uint64_t beyond);

    int fd_ = -1;
    std::vector<char> pending_;  // writer only: gathered into large writes
    std::size_t pendingSize_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t written_ = 0;
    bool finished_ = false;
    bool cancelled_ = false;
    std::exception_ptr failure_;
};

}  // namespace Varnok::Components
