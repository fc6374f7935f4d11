#pragma once

#include <exception>
#include <string>

namespace Skribol {

// Kind and message of a caught failure, for the "Fehler" box and the trace. Never throws.
std::string FullFailureDescription(const std::exception_ptr& failure, const char* where) noexcept;

}  // namespace Skribol
