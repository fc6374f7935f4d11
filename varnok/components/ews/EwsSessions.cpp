/*
 * Hands out the Exchange sessions as owned pointers to their general interfaces, so callers need
 * not know the concrete EWS classes.
 */
#include "components/ews/EwsSessions.h"

#include "components/ews/EwsMailboxSession.h"
#include "components/ews/EwsSendSession.h"

namespace Varnok::Components {

// Nothing is sent yet: the transport creates its curl handle on the first Post.
std::unique_ptr<SendSession> MakeEwsSendSession(const SmtpServer& server, const SessionContext& context) {
    return std::make_unique<Ews::EwsSendSession>(server, context);
}

std::unique_ptr<MailboxSession> MakeEwsMailboxSession(const MailServer& server,
                                                      const SessionContext& context) {
    return std::make_unique<Ews::EwsMailboxSession>(server, context);
}

}  // namespace Varnok::Components
