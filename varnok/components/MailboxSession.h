#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "components/MailInfo.h"

namespace Varnok::Components {

// Whether the message of this raw header will be asked for whole, right after its header.
using WholeWanted = std::function<bool(const std::string& header)>;

// One protocol's mailbox conversation (POP3, IMAP, EWS). Raises the failure kinds of
// failures/MailException.h.
class MailboxSession {
  public:
    virtual ~MailboxSession() = default;
    virtual void Connect() = 0;                // connects, secures and logs in
    virtual std::vector<MailInfo> List() = 0;  // mailbox order, oldest first
    // The headers that will be asked for next, in this order, and by their header which of those messages
    // will be asked for whole: a session may fetch both ahead.
    virtual void PrefetchHeaders(std::span<const MailInfo> /*upcoming*/, const WholeWanted& /*wanted*/) {}
    virtual std::string Header(const MailInfo& info) = 0;   // the header alone, raw
    virtual std::string Message(const MailInfo& info) = 0;  // the whole message, byte for byte
    virtual void MarkDeleted(const MailInfo& info) = 0;     // takes effect at Quit
    virtual void Quit() = 0;                                // carries out the deletions, says goodbye
    virtual void Abandon() noexcept = 0;                    // ends without goodbye; nothing is deleted
};

}  // namespace Varnok::Components
