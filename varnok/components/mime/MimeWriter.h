#pragma once

#include <memory>

#include "components/SendSession.h"
#include "components/SmtpMail.h"

namespace Varnok::Components {

// Writes the mail as MIME (CRLF line ends, headers RFC 2047-encoded, bodies UTF-8) into a nameless temporary
// file; file attachments are streamed from disk while writing. A large mail is still being written on a
// thread of its own when this returns (its size is not known yet); a missing attachment fails here either
// way.
std::unique_ptr<MessageBytes> WriteMessage(const SmtpMail& mail);

}  // namespace Varnok::Components
