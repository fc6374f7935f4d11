/*
 * Runs the message writer on its own thread and lets the caller read from the queue it fills.
 * Rewind is accepted only until the first byte has been read, and Size always throws.
 */
#include "components/mime/StreamedMessage.h"

#include "components/failures/MailException.h"

namespace Varnok::Components {

StreamedMessage::StreamedMessage(MessageWriter writer)
    : writer_([this, writer = std::move(writer)] { RunMessageWriter(writer, queue_); }) {}

StreamedMessage::~StreamedMessage() {
    // Must come before the join: a writer waiting on a full queue would otherwise never return.
    queue_.Cancel();
    writer_.join();
}

std::size_t StreamedMessage::Read(char* buffer, std::size_t size) {
    const std::size_t n = queue_.Read(buffer, size);
    offset_ += n;
    return n;
}

void StreamedMessage::Rewind() {
    if (offset_ != 0)
        throw MailException(
            "Die Nachricht wird beim Senden geschrieben und kann nicht erneut gelesen werden");
}

std::uint64_t StreamedMessage::Size() const {
    throw MailException("Die Größe der Nachricht steht erst nach dem Senden fest");
}

}  // namespace Varnok::Components
