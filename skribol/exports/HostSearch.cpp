/*
 * Adapts the host's C callback and settings record to the C++ types the controller works with.
 */
#include "exports/HostSearch.h"

#include <memory>

#include <varnok/boundary/NativeBoundary.h>

namespace Skribol {
namespace {

// The host allocated it as task memory (CoTaskMemAlloc on Windows), whatever its own runtime's heap.
struct ReleaseHostString {
    void operator()(char* text) const { Varnok::Boundary::HostTaskMemory().Release(text); }
};

}  // namespace

RecipientSearch WrapHostSearch(delEmpfSuche search) {
    return [search](std::uintptr_t hwnd) -> std::optional<std::string> {
        // The guard owns the host's string until the copy has been made, so it is released even
        // when copying throws; a null answer is never released.
        const std::unique_ptr<char, ReleaseHostString> answer(search(hwnd));
        return Varnok::Boundary::ReadHostString(answer.get());
    };
}

Globals::MailEditorControlSettings ReadSettings(const MailEditorControlSettings& record) noexcept {
    Globals::MailEditorControlSettings settings;
    // Any nonzero value counts as set, so 1 and -1 both give true.
    settings.BtnToActive = record.BtnToActive != 0;
    settings.BtnCCActive = record.BtnCCActive != 0;
    settings.BtnBCCActive = record.BtnBCCActive != 0;
    settings.BtnSendLaterVisible = record.BtnSendLaterVisible != 0;
    settings.BtnAlleAbbrechenVisible = record.BtnAlleAbbrechenVisible != 0;
    return settings;
}

}  // namespace Skribol
