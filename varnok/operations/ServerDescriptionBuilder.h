#pragma once

#include "components/ServerDescriptions.h"
#include "records/GetMail.h"
#include "records/Globals.h"
#include "records/SendMail.h"

namespace Varnok {

// The receive server description; applies the port-777 rule to the record first.
Components::MailServer BuildMailServer(GetMail::MailServerParamsGet& record);
// The send server description from the derived send record.
Components::SmtpServer BuildSmtpServer(const SendMail::MailServerParamsSend_Neu& derived);

}  // namespace Varnok
