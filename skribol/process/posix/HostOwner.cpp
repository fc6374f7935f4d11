#include "process/HostOwner.h"

namespace Skribol::Process {

// The program looks the window id up on its display and traces one it cannot find.
std::uint64_t OwnerForEditor(std::uintptr_t hwndOwner) {
    return hwndOwner;
}

}  // namespace Skribol::Process
