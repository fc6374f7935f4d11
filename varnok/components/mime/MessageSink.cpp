/*
 * Copies bytes into a sink piece by piece, keeps a message in one growing string, and runs a
 * writer, turning its outcome into Finish or Fail. Take gives out what MemorySink gathered, or
 * raises the failure recorded for it.
 */
#include "components/mime/MessageSink.h"

#include <cstring>

#include "components/failures/MailException.h"

namespace Varnok::Components {

bool MessageSink::Append(const char* bytes, std::size_t size) {
    while (size > 0) {
        const std::span<char> room = Room(1);
        if (room.empty()) return false;
        const std::size_t n = size < room.size() ? size : room.size();
        std::memcpy(room.data(), bytes, n);
        if (!Commit(n)) return false;
        bytes += n;
        size -= n;
    }
    return true;
}

std::span<char> MemorySink::Room(std::size_t least) {
    constexpr std::size_t Step = 64 * 1024;
    // The string is kept longer than the message until Take cuts it to size_. From empty, Room(1)
    // makes 65536 bytes; after Commit(100), 65436 are left for the next call.
    if (bytes_.size() - size_ < least) bytes_.resize(size_ + (least > Step ? least : Step));
    return {bytes_.data() + size_, bytes_.size() - size_};
}

bool MemorySink::Commit(std::size_t size) {
    size_ += size;
    return true;
}

std::string MemorySink::Take() {
    if (failure_) std::rethrow_exception(failure_);
    bytes_.resize(size_);
    return std::move(bytes_);
}

void RunMessageWriter(const MessageWriter& writer, MessageSink& sink) noexcept {
    try {
        writer(sink);
        if (!sink.Flush())
            throw MailException("Die Nachricht konnte nicht geschrieben werden: " + sink.WriteError());
        sink.Finish();
    } catch (...) {
        sink.Fail(std::current_exception());
    }
}

}  // namespace Varnok::Components
