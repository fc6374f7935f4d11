#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "components/Mail.h"
#include "components/SmtpClient.h"
#include "records/SendMail.h"

namespace Varnok {

// The forwards of one collection over one SMTP connection: connect, greeting and login once, RSET between
// the mails. Each forward still succeeds or fails on its own, with the texts of GetMail::ForwardEmail; after
// a failure other than a refusal the next forward opens a new connection. Ends without a goodbye.
class ForwardConnection {
  public:
    bool Forward(const SendMail::MailServerParamsSend& record, const Components::Mail& mail,
                 const std::optional<std::string>& address, std::string& errMsg, std::int32_t timeout);

  private:
    std::unique_ptr<Components::SmtpClient> client_;
};

}  // namespace Varnok
