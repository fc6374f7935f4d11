#include "components/mime/MessageFill.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "components/failures/MailException.h"
#include "components/failures/SystemErrorText.h"
#include "components/system/Files.h"

namespace Varnok::Components {
namespace {

// Large enough that the writer makes few system calls, small enough that the reader starts early.
constexpr std::size_t WriteBlock = 256 * 1024;

}  // namespace

MessageFill::MessageFill(int fd) : fd_(fd), pending_(WriteBlock) {}

MessageFill::~MessageFill() {
    if (fd_ >= 0) Files::Close(fd_);
}

// With 262,100 bytes pending, 44 are free, so a request for 78 empties the block first. Asking for
// more than WriteBlock cannot be met in full.
std::span<char> MessageFill::Room(std::size_t least) {
    if (WriteBlock - pendingSize_ < least && !WriteOut()) return {};
    return {pending_.data() + pendingSize_, WriteBlock - pendingSize_};
}

// The size must fit in the room handed out before, as it is not checked here.
bool MessageFill::Commit(std::size_t size) {
    pendingSize_ += size;
    return pendingSize_ < WriteBlock || WriteOut();
}

bool MessageFill::Flush() {
    return WriteOut();
}

bool MessageFill::WriteOut() {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            NoteWriteError("abgebrochen");
            return false;
        }
    }
    std::size_t done = 0;
    while (done < pendingSize_) {
        const long long n = Files::Write(fd_, pending_.data() + done, pendingSize_ - done);
        if (n <= 0) {
            NoteWriteError(n < 0 ? SystemErrorText(errno) : "nichts geschrieben");
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    pendingSize_ = 0;
    {
        std::lock_guard lock(mutex_);
        written_ += done;
    }
    changed_.notify_all();
    return true;
}

void MessageFill::Finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

void MessageFill::Fail(std::exception_ptr failure) {
    {
        std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
        finished_ = true;
    }
    changed_.notify_all();
}

void MessageFill::Cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

std::uint64_t MessageFill::Available(std::unique_lock<std::mutex>& lock, std::uint64_t beyond) {
    changed_.wait(lock, [&] { return finished_ || written_ > beyond; });
    // A failure comes before bytes already written: the reader gets no more of a message that will
    // not be completed.
    if (failure_) std::rethrow_exception(failure_);
    return written_;
}

std::uint64_t MessageFill::WaitBeyond(std::uint64_t offset) {
    std::unique_lock lock(mutex_);
    return Available(lock, offset);
}

std::uint64_t MessageFill::WaitForEnd() {
    std::unique_lock lock(mutex_);
    // No count can exceed this limit, so only the writer's end stops the wait.
    return Available(lock, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace Varnok::Components
