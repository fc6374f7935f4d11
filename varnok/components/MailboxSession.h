#pragma once

#include <span>
#include <string>
#include <vector>

#include "components/MailInfo.h"

namespace Varnok::Components {

// One protocol's mailbox conversation (POP3, IMAP, EWS). Raises the failure kinds of
// failures/MailException.h.
class MailboxSession {
  public:
    virtual ~MailboxSession() = default;
    virtual void Connect() = 0;                // connects, secures and logs in
    virtual std::vector<MailInfo> List() = 0;  // mailbox order, oldest first
    // The headers that will be asked for next, in this order: a session may fetch them ahead.
    virtual void PrefetchHeaders(std::span<const MailInfo> /*upcoming*/) {}
    virtual std::string Header(const MailInfo& info) = 0;   // the header alone, raw
    virtual std::string Message(const MailInfo& info) = 0;  // the whole message, byte for byte
    virtual void MarkDeleted(const MailInfo& info) = 0;     // takes effect at Quit
    virtual void Quit() = 0;                                // carries out the deletions, says goodbye
    virtual void Abandon() noexcept = 0;                    // ends without goodbye; nothing is deleted
};

}  // namespace Varnok::Components
