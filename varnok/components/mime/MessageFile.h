#pragma once

#include <cstdint>
#include <string_view>

#include "../SendSession.h"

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

    std::size_t Read(char* buffer, std::size_t size) override;
    void Rewind() override { offset_ = 0; }
    [[nodiscard]] std::uint64_t Size() const override;

private:
    int fd_ = -1;
    std::uint64_t offset_ = 0;
};

// A message already in memory (a raw message that goes out unchanged). Does not own the bytes.
class MemoryMessage final : public MessageBytes {
public:
    explicit MemoryMessage(std::string_view bytes) : bytes_(bytes) {}

    std::size_t Read(char* buffer, std::size_t size) override;
    void Rewind() override { offset_ = 0; }
    [[nodiscard]] std::uint64_t Size() const override { return bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t offset_ = 0;
};

}  // namespace Varnok::Components
