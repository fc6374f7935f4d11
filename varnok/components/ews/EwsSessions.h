/*
 * Declares the factories through which other code gets Exchange sessions as general send and
 * mailbox sessions, owned by the caller, without including the EWS session headers.
 */
#pragma once

#include <memory>

#include "components/MailboxSession.h"
#include "components/SendSession.h"
#include "components/ServerDescriptions.h"
#include "components/SessionContext.h"

namespace Varnok::Components {

std::unique_ptr<SendSession> MakeEwsSendSession(const SmtpServer& server, const SessionContext& context);
std::unique_ptr<MailboxSession> MakeEwsMailboxSession(const MailServer& server,
                                                      const SessionContext& context);

}  // namespace Varnok::Components
