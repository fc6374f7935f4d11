#pragma once

#include <cstdint>

namespace Skribol::Process {

// The host's owner window as the editor program is told it. On Windows a handle that names no window of this
// session is traced and passed on as none (0); on X11 the program asks its own display.
std::uint64_t OwnerForEditor(std::uintptr_t hwndOwner);

}  // namespace Skribol::Process
