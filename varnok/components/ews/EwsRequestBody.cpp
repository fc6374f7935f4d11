/*
 * Hands out a request's bytes in pieces of whatever size the reader asks for. Read moves through
 * head, message and tail, encoding the message one chunk at a time, and Rewind restarts the
 * sequence. The total size is computed up front from the raw message length.
 */
#include "components/ews/EwsRequestBody.h"

#include <algorithm>
#include <vector>

#include "components/PasswordMask.h"

namespace Varnok::Components::Ews {

namespace {

// A multiple of three, so every chunk encodes without padding except the last.
constexpr std::size_t RawChunk = 3 * 16 * 1024;

// Base64 turns each started group of three bytes into four characters: 4 raw bytes give 8.
std::uint64_t EncodedSize(std::uint64_t raw) {
    return (raw + 2) / 3 * 4;
}

}  // namespace

RequestBody::RequestBody(std::string text) : head_(std::move(text)), size_(head_.size()) {}

// The message is held by pointer and not owned, so it must outlive this body.
RequestBody::RequestBody(std::string head, MessageBytes& message, std::string tail)
    : head_(std::move(head)), message_(&message), tail_(std::move(tail)) {
    message_->Rewind();
    size_ = head_.size() + EncodedSize(message_->Size()) + tail_.size();
}

void RequestBody::Rewind() {
    stage_ = Stage::Head;
    offset_ = 0;
    encoded_.clear();
    messageEnded_ = false;
    if (message_ != nullptr) message_->Rewind();
}

void RequestBody::RefillEncoded() {
    std::vector<char> raw(RawChunk);
    std::size_t filled = 0;
    // A read may deliver less than asked. Filling the chunk first keeps padding out of the middle:
    // 49152 raw bytes become exactly 65536 characters.
    while (filled < raw.size()) {
        const std::size_t got = message_->Read(raw.data() + filled, raw.size() - filled);
        if (got == 0) {
            messageEnded_ = true;
            break;
        }
        filled += got;
    }
    encoded_ = Base64Encode(std::string_view(raw.data(), filled));
    offset_ = 0;
}

// Fills the buffer across stage borders; with a non-zero size, a return of 0 means the body is
// finished.
std::size_t RequestBody::Read(char* buffer, std::size_t size) {
    std::size_t written = 0;
    while (written < size && stage_ != Stage::Done) {
        const std::string* text = nullptr;
        if (stage_ == Stage::Head) {
            text = &head_;
        } else if (stage_ == Stage::Tail) {
            text = &tail_;
        } else {
            if (offset_ >= encoded_.size()) {
                if (messageEnded_) {
                    stage_ = Stage::Tail;
                    offset_ = 0;
                    continue;
                }
                RefillEncoded();
                // Happens for an empty message or one that ends exactly on a chunk border;
                // messageEnded_ is set by then, so the next pass moves on to the tail.
                if (encoded_.empty()) continue;
            }
            text = &encoded_;
        }
        if (offset_ >= text->size()) {
            stage_ = stage_ == Stage::Head ? (message_ != nullptr ? Stage::Message : Stage::Done)
                                           : (stage_ == Stage::Tail ? Stage::Done : stage_);
            offset_ = 0;
            continue;
        }
        const std::size_t n = std::min(size - written, text->size() - offset_);
        std::copy_n(text->data() + offset_, n, buffer + written);
        offset_ += n;
        written += n;
    }
    return written;
}

}  // namespace Varnok::Components::Ews
