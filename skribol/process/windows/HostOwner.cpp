/*
 * Checks the host's owner window before the editor gets it: a live handle passes through
 * unchanged, while a stale one is traced and becomes 0, so that the editor opens without an owner.
 */
#include "process/HostOwner.h"

#include <windows.h>

#include <string>

#include <tolvtrace/TolvTrace.h>

namespace Skribol::Process {

std::uint64_t OwnerForEditor(std::uintptr_t hwndOwner) {
    // Zero means no owner was given, so nothing is traced.
    if (hwndOwner == 0) return 0;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the host's window handle
    if (::IsWindow(reinterpret_cast<HWND>(hwndOwner)) != FALSE) return hwndOwner;
    Tolv::TOLV_TRACE::WriteToDebugLog("Besitzerfenster " + std::to_string(hwndOwner) +
                                          " ist kein Fenster: der Editor oeffnet ohne Besitzer",
                                      __LINE__, __FILE__, "Skribol::OwnerForEditor");
    return 0;
}

}  // namespace Skribol::Process
