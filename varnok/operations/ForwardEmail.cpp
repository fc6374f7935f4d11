#include <optional>
#include <string>

#include "components/Mail.h"
#include "operations/ForwardConnection.h"
#include "records/GetMail.h"

namespace Varnok {

bool GetMail::ForwardEmail(const SendMail::MailServerParamsSend& MailServerParamsOut,
                           const Components::Mail& MailToForward,
                           const std::optional<std::string>& MailForwardingAddress, std::string& ErrMsg,
                           std::int32_t ServerTimeoutSend) {
    ForwardConnection connection;
    return connection.Forward(MailServerParamsOut, MailToForward, MailForwardingAddress, ErrMsg,
                              ServerTimeoutSend);
}

}  // namespace Varnok
