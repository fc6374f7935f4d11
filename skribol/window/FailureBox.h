#pragma once

#include <QString>

class QWidget;

namespace Skribol {

// The "Fehler" box over owner's window: modal to that window only, so other editor windows stay usable,
// and shown without waiting, so the user-interface thread never blocks on it.
void ShowFailureBox(QWidget* owner, const QString& text);

}  // namespace Skribol
