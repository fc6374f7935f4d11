/*
 * Starts xdg-open on a file and turns each failure it can see into a message box with a German
 * text. Open first checks the file, then falls back to the desktop services if xdg-open is not
 * installed. Otherwise it returns right after starting the process, and the result arrives later
 * through the process's signals, at a time when the owner window may be gone.
 */
#include "window/FileOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include "window/AttachmentPaths.h"
#include "window/FailureBox.h"

namespace Skribol {
namespace {

// The default argument is evaluated where Report is called, so the location names the caller, not
// this helper.
void Report(QWidget* owner, const QString& message,
            std::source_location where = std::source_location::current()) {
    ShowFailureBox(owner, FileOpenFailure{message, where}.FullDescription());
}

QString NotFound(const QString& path) {
    return QStringLiteral("Die Datei wurde nicht gefunden: ") + path;
}

}  // namespace

QString FileOpenFailure::FullDescription() const {
    return QStringLiteral("FileOpenException\n") + Message + QStringLiteral("\nbei ") +
           QString::fromUtf8(Where.function_name()) + QStringLiteral(" (") +
           QString::fromUtf8(Where.file_name()) + QChar(u':') + QString::number(Where.line()) + QChar(u')');
}

// The caller shows nothing for an empty text, so code 0 must stay empty. In the default case the
// number is filled in before the path is appended, so a "%1" inside a file name is left alone:
// code 9 gives "(Code 9): " and then the path.
QString FileOpener::XdgOpenExitMessage(int exitCode, const QString& path) {
    switch (exitCode) {
        case 0: return {};
        case 1: return QStringLiteral("Das Programm zum Öffnen wurde falsch aufgerufen: ") + path;
        case 2: return NotFound(path);
        case 3:
            return QStringLiteral("Für diesen Dateityp ist kein Programm zum Öffnen eingerichtet: ") + path;
        case 4: return QStringLiteral("Das Programm zum Öffnen der Datei meldet einen Fehler: ") + path;
        default:
            return QStringLiteral("Das Öffnen der Datei ist fehlgeschlagen (Code %1): ").arg(exitCode) + path;
    }
}

void FileOpener::Open(const QString& path, QWidget* owner) {
    if (!AttachmentPaths::FileSize(path)) {
        Report(owner, NotFound(path));
        return;
    }
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        // The path is made absolute first, because a relative one would give a URL without a base.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
            Report(owner,
                   QStringLiteral("Für diese Datei ist kein Programm zum Öffnen eingerichtet: ") + path);
        return;
    }

    // The process belongs to no window: it may outlive the editor (xdg-open can wait for the program it
    // started) and then deletes itself when it ends. The program it starts gets no pipe of ours.
    auto* process = new QProcess();
    process->setProgram(xdgOpen);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    const QPointer<QWidget> window(owner);
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, window, path](QProcess::ProcessError error) {
            // Other errors are left to the finished handler, as a crash also emits finished. A
            // process that failed to start never does, so it has to be deleted here.
            if (error != QProcess::FailedToStart) return;
            if (window)
                Report(
                    window,
                    QStringLiteral("Das Programm zum Öffnen von Dateien ließ sich nicht starten: ") + path);
            process->deleteLater();
        });
    QObject::connect(
        process, &QProcess::finished, process, [window, path](int exitCode, QProcess::ExitStatus status) {
            if (!window) return;
            // After a crash the exit code means nothing, so it is not translated.
            if (status == QProcess::CrashExit) {
                Report(window, QStringLiteral("Das Öffnen der Datei wurde abgebrochen: ") + path);
                return;
            }
            const QString message = XdgOpenExitMessage(exitCode, path);
            if (!message.isEmpty()) Report(window, message);
        });
    process->start();
}

}  // namespace Skribol
