#pragma once

class QWidget;

namespace Skribol {

// Gives a top-level window an empty caption on the screen. Qt writes the application's name into the
// native title of a window whose title is empty; a box that is meant to have no caption must not show it.
// Call after the window's title is set; it creates the native window if needed.
void KeepCaptionEmpty(QWidget& window);

}  // namespace Skribol
