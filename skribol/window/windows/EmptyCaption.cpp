/*
 * Sets the native window text to empty when the Qt title is empty.
 */
#include "window/EmptyCaption.h"

#include <windows.h>

#include <QWidget>

namespace Skribol {

void KeepCaptionEmpty(QWidget& window) {
    if (!window.windowTitle().isEmpty()) return;
    ::SetWindowTextW(reinterpret_cast<HWND>(window.winId()), L"");
}

}  // namespace Skribol
