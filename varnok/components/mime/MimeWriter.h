#pragma once

#include <memory>

#include "components/SendSession.h"
#include "components/SmtpMail.h"

namespace Varnok::Components {

// How the sending session reads the message.
enum class MessageReading {
    Once,        // front to back, one time: a large mail then goes through memory, never to disk
    Repeatedly,  // from the start as often as it needs, and its size first
};

// What the bytes are for.
enum class MessageForm {
    Plain,     // the message as it is
    SmtpData,  // dot-stuffed for SMTP's DATA: a line that starts with "." gets one more
};

// Writes the mail as MIME (CRLF line ends, headers RFC 2047-encoded, bodies UTF-8); file attachments are
// streamed from disk while writing. A small mail is written whole into memory. A large one is still being
// written on a thread of its own when this returns (its size is not known yet): through a bounded queue in
// memory when it is read once, else into a nameless temporary file. A missing attachment fails here either
// way.
std::unique_ptr<MessageBytes> WriteMessage(const SmtpMail& mail, MessageReading reading,
                                           MessageForm form = MessageForm::Plain);

}  // namespace Varnok::Components
