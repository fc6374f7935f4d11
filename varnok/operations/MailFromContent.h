#pragma once

#include "components/SmtpMail.h"
#include "records/SendMail.h"

namespace Varnok {

// The message of a content record, attachments aside: sender, recipients, bodies, subject, importance and
// read receipt, each by its own rule.
Components::SmtpMail MailFromContent(const SendMail::MailContentInfo& content);

}  // namespace Varnok
