#include "window/FileOpener.h"

#include <windows.h>

#include <shellapi.h>

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "window/AttachmentPaths.h"

namespace Skribol {
namespace {

// What ShellExecuteW's code below 33 stands for.
QString ShellExecuteMessage(INT_PTR code, const QString& path) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return FileNotFoundMessage(path);
        case SE_ERR_NOASSOC:
        case SE_ERR_ASSOCINCOMPLETE:
            return QStringLiteral("Für diesen Dateityp ist kein Programm zum Öffnen eingerichtet: ") + path;
        case SE_ERR_ACCESSDENIED:
            return QStringLiteral("Der Zugriff auf die Datei wurde verweigert: ") + path;
        default:
            return QStringLiteral("Das Öffnen der Datei ist fehlgeschlagen (Code %1): ").arg(code) + path;
    }
}

}  // namespace

void FileOpener::Open(const QString& path, QWidget* owner) {
    if (!AttachmentPaths::FileSize(path)) {
        ReportFileOpenFailure(owner, FileNotFoundMessage(path));
        return;
    }
    // The shell starts the program registered for the type and does not wait for it; the program inherits
    // no handle of ours (the host's pipe end is not inheritable here).
    const std::wstring file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    HWND window = owner != nullptr ? reinterpret_cast<HWND>(owner->window()->winId()) : nullptr;
    const auto code = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(window, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (code <= 32) ReportFileOpenFailure(owner, ShellExecuteMessage(code, path));
}

}  // namespace Skribol
