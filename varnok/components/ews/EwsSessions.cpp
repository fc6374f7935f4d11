#include "EwsSessions.h"

#include "../failures/MailException.h"

namespace Varnok::Components {

std::unique_ptr<SendSession> MakeEwsSendSession(const SmtpServer&, const SessionContext&) {
    throw MailException("Exchange Web Services werden von dieser Version nicht unterstützt");
}

std::unique_ptr<MailboxSession> MakeEwsMailboxSession(const MailServer&, const SessionContext&) {
    throw MailException("Exchange Web Services werden von dieser Version nicht unterstützt");
}

}  // namespace Varnok::Components
