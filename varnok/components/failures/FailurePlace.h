#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace Varnok::Components {

// Where a failure arose, as a reader of an error text wants it: "SmtpSendSession::Fail
// (SmtpSendSession.cpp:134)", the class and function (a lambda counts as the function it stands in) and the
// file's own name, without the return type, the parameters and the namespaces.
std::string FailurePlace(const std::source_location& where);

// The function part alone, from a compiler's full signature.
std::string ShortFunctionName(std::string_view signature);

}  // namespace Varnok::Components
