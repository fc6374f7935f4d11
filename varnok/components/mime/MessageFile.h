#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "components/SendSession.h"
#include "components/mime/MessageFill.h"

namespace Varnok::Components {

// A message written to a temporary file that has no name any more: it vanishes with the last descriptor,
// even if the process dies, and a large attachment never sits in memory.
class TempFileMessage final : public MessageBytes {
  public:
    TempFileMessage();
    ~TempFileMessage() override;
    TempFileMessage(const TempFileMessage&) = delete;
    TempFileMessage& operator=(const TempFileMessage&) = delete;

    // A descriptor of its own for a writer, which closes it.
    [[nodiscard]] int DuplicateDescriptor() const;

    // Writes the whole file before returning; the writer's failure comes out here.
    void Fill(const MessageWriter& writer);
    // Writes on a thread of its own while the message is read: Read waits for bytes not written yet, Size for
    // the end, and the writer's failure comes out of them. Dropping the message stops the writer.
    void FillInBackground(const MessageWriter& writer);

    std::size_t Read(char* buffer, std::size_t size) override;
    void Rewind() override { offset_ = 0; }
    [[nodiscard]] std::uint64_t Size() const override;
    [[nodiscard]] std::optional<std::uint64_t> KnownSize() const override;

  private:
    int fd_ = -1;
    std::uint64_t offset_ = 0;
    std::unique_ptr<MessageFill> fill_;
    std::thread writer_;
};

// A message in memory: a raw message that goes out unchanged (not owned), or a small written one (owned).
class MemoryMessage final : public MessageBytes {
  public:
    explicit MemoryMessage(std::string_view bytes) : bytes_(bytes) {}
    explicit MemoryMessage(std::string&& bytes) : owned_(std::move(bytes)), bytes_(owned_) {}
    MemoryMessage(const MemoryMessage&) = delete;
    MemoryMessage& operator=(const MemoryMessage&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override;
    void Rewind() override { offset_ = 0; }
    [[nodiscard]] std::uint64_t Size() const override { return bytes_.size(); }
    [[nodiscard]] std::optional<std::uint64_t> KnownSize() const override { return bytes_.size(); }

  private:
    std::string owned_;
    std::string_view bytes_;
    std::size_t offset_ = 0;
};

}  // namespace Varnok::Components
