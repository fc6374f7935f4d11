#pragma once

class QCoreApplication;

namespace Skribol {

// Qt's own texts in German (the file dialog, the text boxes' context menus, the message boxes' buttons), as
// the window's own texts are. Returns false when Qt's German translation is not installed; the texts then
// stay English.
bool InstallGermanQtTexts(QCoreApplication& application);

}  // namespace Skribol
