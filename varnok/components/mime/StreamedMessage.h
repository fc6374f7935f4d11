#pragma once

#include <cstdint>
#include <optional>
#include <thread>

#include "components/SendSession.h"
#include "components/mime/MessageQueue.h"

namespace Varnok::Components {

// A message written on a thread of its own while it is read, through a bounded queue in memory: no file, and
// the same few blocks of memory whatever its size. It is read once, front to back; its size is known only at
// the end. Dropping it stops the writer.
class StreamedMessage final : public MessageBytes {
  public:
    // Throws std::system_error when no thread is to be had.
    explicit StreamedMessage(MessageWriter writer);
    ~StreamedMessage() override;
    StreamedMessage(const StreamedMessage&) = delete;
    StreamedMessage& operator=(const StreamedMessage&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override;
    // Only before the first byte is read.
    void Rewind() override;
    [[nodiscard]] std::uint64_t Size() const override;
    [[nodiscard]] std::optional<std::uint64_t> KnownSize() const override { return std::nullopt; }

  private:
    MessageQueue queue_;
    std::uint64_t offset_ = 0;
    std::thread writer_;
};

}  // namespace Varnok::Components
