/*
 * Opens a file through xdg-open, or through QDesktopServices where xdg-open is not found. Open
 * does not wait for the process it starts: later failures arrive through errorOccurred and
 * finished, and are reported only while the owner window still exists.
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

namespace Skribol {

void FileOpener::Open(const QString& path, QWidget* owner) {
    if (!AttachmentPaths::FileSize(path)) {
        ReportFileOpenFailure(owner, FileNotFoundMessage(path));
        return;
    }
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
            ReportFileOpenFailure(
                owner, QStringLiteral("Für diese Datei ist kein Programm zum Öffnen eingerichtet: ") + path);
        return;
    }

    // The process belongs to no window: it may outlive the editor (xdg-open can wait for the program it
    // started) and then deletes itself when it ends. The program it starts gets no pipe of ours.
    auto* process = new QProcess();
    process->setProgram(xdgOpen);
    // The path is passed as one argument without a shell, so spaces and quotes in it need no
    // escaping.
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The deletion waits for the event loop, so the finished handler connected below still runs.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // The owner may be destroyed before the process ends; this pointer then becomes null.
    const QPointer<QWidget> window(owner);
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, window, path](QProcess::ProcessError error) {
            // A crash raises this signal as well as finished, which reports it; handling it here
            // too would show two messages.
            if (error != QProcess::FailedToStart) return;
            if (window)
                ReportFileOpenFailure(
                    window,
                    QStringLiteral("Das Programm zum Öffnen von Dateien ließ sich nicht starten: ") + path);
            // A process that failed to start never emits finished, so it must be deleted here.
            process->deleteLater();
        });
    QObject::connect(process, &QProcess::finished, process,
                     [window, path](int exitCode, QProcess::ExitStatus status) {
                         if (!window) return;
                         if (status == QProcess::CrashExit) {
                             ReportFileOpenFailure(
                                 window, QStringLiteral("Das Öffnen der Datei wurde abgebrochen: ") + path);
                             return;
                         }
                         const QString message = XdgOpenExitMessage(exitCode, path);
                         if (!message.isEmpty()) ReportFileOpenFailure(window, message);
                     });
    // Started after the handlers are connected, so that an early failure is not missed.
    process->start();
}

}  // namespace Skribol
