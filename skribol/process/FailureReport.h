#pragma once

#include <string>

namespace Skribol::Process {

// The "Fehler" box of a failed editor call, shown by an editor program; traced as well, and only traced when
// there is no display or no program to show it. Never throws.
void ReportFailure(const std::string& description) noexcept;

}  // namespace Skribol::Process
