#pragma once

#include <QString>
#include <QStringList>

namespace RTFEditor {

// The user's own words, one a line in UTF-8. The file lives in a folder of the user's that nobody else may
// write, and is never reached through a symbolic link: a planted link or folder is refused, not used.

// The words of the list; nothing when it is missing, refused or unreadable. Reads at most 4 MiB.
[[nodiscard]] QStringList ReadPersonalWordList(const QString& path);

// Appends one word, creating the folder (0700) and the file (0600) as needed. False when refused.
bool AppendToPersonalWordList(const QString& path, const QString& word);

}  // namespace RTFEditor
