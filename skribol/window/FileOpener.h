#pragma once

#include <QString>

#include <source_location>

class QWidget;

namespace Skribol {

// Why a file could not be opened with its program: kind, message and where it arose.
struct FileOpenFailure {
    QString Message;
    std::source_location Where;

    [[nodiscard]] QString FullDescription() const;
};

// Opens a file with the program the desktop has for its type, without waiting for it. xdg-open tells
// its failures by exit code, which is read when it ends; without xdg-open the desktop services open
// it, which report only a missing opener. On Windows the shell opens it with the program registered for its
// type. A failure is shown in the "Fehler" box over owner's window while that window still exists.
// Shows the failure in the "Fehler" box over owner.
void ReportFileOpenFailure(QWidget* owner, const QString& message,
                           std::source_location where = std::source_location::current());
[[nodiscard]] QString FileNotFoundMessage(const QString& path);

class FileOpener {
  public:
    static void Open(const QString& path, QWidget* owner);

    // The failure an xdg-open exit code stands for; no message for success.
    [[nodiscard]] static QString XdgOpenExitMessage(int exitCode, const QString& path);
};

}  // namespace Skribol
