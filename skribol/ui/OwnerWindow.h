#pragma once

#include <cstdint>

class QWidget;

namespace Skribol::Ui {

// The host's window as the editor's native owner. On X11 the id is the owner's window id: the editor opens
// centred over it and is marked transient for it; the foreign window itself is never changed. On Windows it
// is the owner's HWND, set as the editor's owner window. On another platform, or for an id that names no
// window, the owner is left out and the trace says so.
class OwnerWindow {
  public:
    explicit OwnerWindow(std::uintptr_t hwndOwner) : owner_(hwndOwner) {}

    // Before the editor is shown: places it centred over the owner.
    void Centre(QWidget& editor) const;
    // After the editor is shown: marks it transient for the owner, or owned by it.
    void MakeOwner(QWidget& editor) const;

  private:
    std::uintptr_t owner_;
};

}  // namespace Skribol::Ui
