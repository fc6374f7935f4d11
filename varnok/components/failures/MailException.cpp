#include "components/failures/MailException.h"

#include <utility>

namespace Varnok::Components {

MailException::MailException(const std::string& message, std::source_location where)
    : std::runtime_error(message), where_(where) {}

std::string MailException::FullDescription() const {
    return std::string(Kind()) + "\r\n" + what() + "\r\n" + "bei " + where_.function_name() + " (" +
           where_.file_name() + ":" + std::to_string(where_.line()) + ")";
}

SmtpServerException::SmtpServerException(const std::string& message, std::string errorMessage,
                                         std::source_location where)
    : MailException(message, where), errorMessage_(std::move(errorMessage)) {}

}  // namespace Varnok::Components
