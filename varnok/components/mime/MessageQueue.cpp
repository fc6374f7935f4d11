/*
 * Passes a message from a writer to a reader in blocks of 256 * 1024 bytes. The writer fills its
 * current block through Room and Commit without locking; HandOver queues it under the mutex,
 * waiting while four blocks are queued. Read takes blocks off the queue, copies them out and puts
 * the emptied ones on a spare list for reuse. Finish, Fail and Cancel set their flags under the
 * mutex and wake whichever side is waiting.
 */
#include "components/mime/MessageQueue.h"

#include <algorithm>
#include <cstring>

namespace Varnok::Components {

std::span<char> MessageQueue::Room(std::size_t least) {
    // A block may be queued short: with 262000 of 262144 bytes used, 144 are left, so a request
    // for 200 hands the block over and starts another.
    if ((writing_.bytes.empty() || BlockSize - writing_.size < least) && !HandOver()) return {};
    return {writing_.bytes.data() + writing_.size, BlockSize - writing_.size};
}

bool MessageQueue::Commit(std::size_t size) {
    writing_.size += size;
    return writing_.size < BlockSize || HandOver();
}

bool MessageQueue::Flush() {
    return writing_.bytes.empty() || writing_.size == 0 || HandOver();
}

// Queues the block being written, once the reader has room for it, and starts the next one.
bool MessageQueue::HandOver() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return cancelled_ || full_.size() < QueuedBlocks; });
    if (cancelled_) {
        NoteWriteError("abgebrochen");
        return false;
    }
    if (!writing_.bytes.empty() && writing_.size > 0) {
        full_.push_back(std::move(writing_));
        writing_ = Block{};
        changed_.notify_all();
    }
    if (writing_.bytes.empty()) writing_ = FreshBlock(lock);
    writing_.size = 0;
    return true;
}

MessageQueue::Block MessageQueue::FreshBlock(std::unique_lock<std::mutex>&) {
    if (spare_.empty()) return Block{std::vector<char>(BlockSize), 0};
    Block block = std::move(spare_.back());
    spare_.pop_back();
    return block;
}

void MessageQueue::Finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

void MessageQueue::Fail(std::exception_ptr failure) {
    {
        std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
        finished_ = true;
    }
    changed_.notify_all();
}

std::size_t MessageQueue::Read(char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        if (reading_.bytes.empty() || readOffset_ == reading_.size) {
            std::unique_lock lock(mutex_);
            if (!reading_.bytes.empty()) spare_.push_back(std::move(reading_));
            reading_ = Block{};
            // The lock stays held until a block is taken below, so a writer woken here finds the
            // queue already one shorter.
            changed_.notify_all();
            // Waits only while nothing is in hand: what is there goes out now.
            if (done > 0 && full_.empty() && !finished_) break;
            changed_.wait(lock, [this] { return finished_ || !full_.empty(); });
            // A failure comes ahead of blocks still queued, so those are not delivered.
            if (failure_) std::rethrow_exception(failure_);
            if (full_.empty()) break;
            reading_ = std::move(full_.front());
            full_.pop_front();
            readOffset_ = 0;
        }
        const std::size_t n = std::min(size - done, reading_.size - readOffset_);
        std::memcpy(buffer + done, reading_.bytes.data() + readOffset_, n);
        readOffset_ += n;
        done += n;
    }
    return done;
}

void MessageQueue::Cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

}  // namespace Varnok::Components
