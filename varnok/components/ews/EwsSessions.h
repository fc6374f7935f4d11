#pragma once

#include <memory>

#include "../MailboxSession.h"
#include "../SendSession.h"
#include "../ServerDescriptions.h"
#include "../SessionContext.h"

namespace Varnok::Components {

std::unique_ptr<SendSession> MakeEwsSendSession(const SmtpServer& server, const SessionContext& context);
std::unique_ptr<MailboxSession> MakeEwsMailboxSession(const MailServer& server,
                                                      const SessionContext& context);

}  // namespace Varnok::Components
