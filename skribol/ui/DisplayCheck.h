#pragma once

#include <optional>
#include <string>

namespace Skribol::Ui {

// Why Qt could not start a window system in this process, or nothing. Qt itself ends the process in that
// case, so this is asked before the application is made.
std::optional<std::string> MissingDisplay();

}  // namespace Skribol::Ui
