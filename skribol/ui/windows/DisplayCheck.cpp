#include "ui/DisplayCheck.h"

namespace Skribol::Ui {

// A Windows session always has its desktop: the program's window has somewhere to go.
std::optional<std::string> MissingDisplay() {
    return std::nullopt;
}

}  // namespace Skribol::Ui
