#include "ui/OwnerWindow.h"

#include <windows.h>

#include <string>

#include <QWidget>

#include <tolvtrace/TolvTrace.h>

namespace Skribol::Ui {
namespace {

void Trace(const std::string& text) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, __LINE__, __FILE__, "Skribol::OwnerWindow");
}

// The host's window, or null when the value names none (the host's window may be gone by now).
HWND Existing(std::uintptr_t owner) {
    HWND window = reinterpret_cast<HWND>(owner);  // NOLINT(performance-no-int-to-ptr): a window handle
    return ::IsWindow(window) != FALSE ? window : nullptr;
}

}  // namespace

void OwnerWindow::Centre(QWidget& editor) const {
    if (owner_ == 0) return;
    HWND owner = Existing(owner_);
    RECT frame{};
    if (owner == nullptr || ::GetWindowRect(owner, &frame) == FALSE) {
        Trace("Besitzerfenster " + std::to_string(owner_) + " nicht gefunden: das Fenster oeffnet frei");
        return;
    }
    const QSize size = editor.size();
    editor.move(frame.left + (frame.right - frame.left - size.width()) / 2,
                frame.top + (frame.bottom - frame.top - size.height()) / 2);
}

void OwnerWindow::MakeOwner(QWidget& editor) const {
    if (owner_ == 0) return;
    HWND owner = Existing(owner_);
    // A value that names no window is not written: Windows would keep a dangling owner.
    if (owner == nullptr) {
        Trace("Besitzerfenster " + std::to_string(owner_) + " nicht gefunden: kein Besitzer gesetzt");
        return;
    }
    HWND window = reinterpret_cast<HWND>(editor.winId());
    // The owner of a top-level window, despite the name: it stays above the host's window and goes with it.
    ::SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    // Shown, the editor has its frame: centred again by the frames of both, as Windows draws them.
    RECT frame{};
    RECT own{};
    if (::GetWindowRect(owner, &frame) == FALSE || ::GetWindowRect(window, &own) == FALSE) return;
    ::SetWindowPos(window, nullptr, (frame.left + frame.right - (own.right - own.left)) / 2,
                   (frame.top + frame.bottom - (own.bottom - own.top)) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace Skribol::Ui
