/*
 * Builds the mail failures and renders one as three lines joined by CRLF; the first comes from the
 * virtual Kind(), so a derived class shows its own name even through a base reference.
 */
#include "components/failures/MailException.h"

#include <utility>

#include "components/failures/FailurePlace.h"

namespace Varnok::Components {

MailException::MailException(const std::string& message, std::source_location where)
    : std::runtime_error(message), where_(where) {}

std::string MailException::FullDescription() const {
    return std::string(Kind()) + "\r\n" + what() + "\r\nbei " + FailurePlace(where_);
}

SmtpServerException::SmtpServerException(const std::string& message, std::string errorMessage,
                                         std::source_location where)
    : MailException(message, where), errorMessage_(std::move(errorMessage)) {}

}  // namespace Varnok::Components
