/*
 * Puts failures to open a file into German text: exit codes and missing paths become messages, and
 * a message joined with its source position goes to the failure box.
 */
#include "window/FileOpener.h"

#include "window/FailureBox.h"

namespace Skribol {

// The default for where is evaluated at the call, so it names the caller; a wrapper has to pass
// its own position on.
void ReportFileOpenFailure(QWidget* owner, const QString& message, std::source_location where) {
    ShowFailureBox(owner, FileOpenFailure{message, where}.FullDescription());
}

QString FileNotFoundMessage(const QString& path) {
    return QStringLiteral("Die Datei wurde nicht gefunden: ") + path;
}

QString FileOpenFailure::FullDescription() const {
    return QStringLiteral("FileOpenException\n") + Message + QStringLiteral("\nbei ") +
           QString::fromUtf8(Where.function_name()) + QStringLiteral(" (") +
           QString::fromUtf8(Where.file_name()) + QChar(u':') + QString::number(Where.line()) + QChar(u')');
}

QString FileOpener::XdgOpenExitMessage(int exitCode, const QString& path) {
    switch (exitCode) {
        case 0: return {};
        case 1: return QStringLiteral("Das Programm zum Öffnen wurde falsch aufgerufen: ") + path;
        case 2: return FileNotFoundMessage(path);
        case 3:
            return QStringLiteral("Für diesen Dateityp ist kein Programm zum Öffnen eingerichtet: ") + path;
        case 4: return QStringLiteral("Das Programm zum Öffnen der Datei meldet einen Fehler: ") + path;
        default:
            // arg() fills in the code before path is appended, so a "%1" in a file name stays as
            // it is.
            return QStringLiteral("Das Öffnen der Datei ist fehlgeschlagen (Code %1): ").arg(exitCode) + path;
    }
}

}  // namespace Skribol
