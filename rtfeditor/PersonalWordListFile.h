#pragma once

#include <QByteArray>
#include <QString>

// The list file as the system keeps it: one file per system (posix/, windows/), chosen by the build. Our
// folder is a real folder of the user's (no link), the file a regular file in it, never reached through a
// link and never waited on when something else stands in its place.
namespace RTFEditor::WordListFile {

// At most `most` bytes of the file; nothing when it is missing, refused or unreadable.
[[nodiscard]] QByteArray Read(const QString& path, qint64 most);

// Appends the line in one write, so that two editors appending at once keep both lines; makes our folder
// and the file as needed. False when refused or not written.
bool Append(const QString& path, const QByteArray& line);

}  // namespace RTFEditor::WordListFile
