#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <span>
#include <string>

namespace Varnok::Components {

// Where a writer puts a message, front to back. A writer fills the sink's own room, so bytes are not copied
// on their way; once the sink takes no more (its reader has gone, the disk is full) every call says so.
class MessageSink {
  public:
    virtual ~MessageSink() = default;

    // Room for the next bytes: at least `least` (at most a block of the sink), empty once the sink takes no
    // more.
    virtual std::span<char> Room(std::size_t least) = 0;
    // The first `size` bytes of the latest room are the message's next bytes. False once it takes no more.
    virtual bool Commit(std::size_t size) = 0;
    // Hands on what is gathered so far.
    virtual bool Flush() = 0;
    // The writer is done: with every byte, or with a failure the reader raises in its place.
    virtual void Finish() = 0;
    virtual void Fail(std::exception_ptr failure) = 0;

    bool Append(const char* bytes, std::size_t size);
    // Why the sink took no more.
    [[nodiscard]] const std::string& WriteError() const noexcept { return writeError_; }
    void NoteWriteError(std::string why) { writeError_ = std::move(why); }

  private:
    std::string writeError_;  // writer only
};

// A sink that keeps the whole message in memory: for a small one, written before it is sent.
class MemorySink final : public MessageSink {
  public:
    std::span<char> Room(std::size_t least) override;
    bool Commit(std::size_t size) override;
    bool Flush() override { return true; }
    void Finish() override {}
    void Fail(std::exception_ptr failure) override { failure_ = std::move(failure); }
    // The message, or the writer's failure.
    std::string Take();

  private:
    std::string bytes_;
    std::size_t size_ = 0;
    std::exception_ptr failure_;
};

using MessageWriter = std::function<void(MessageSink& sink)>;

// Runs the writer to its end and tells the sink how it ended; never throws.
void RunMessageWriter(const MessageWriter& writer, MessageSink& sink) noexcept;

}  // namespace Varnok::Components
