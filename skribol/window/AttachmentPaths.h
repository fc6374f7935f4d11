#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// How the attachment list names, finds and hands on its files.
namespace Skribol::AttachmentPaths {

// Bytes in whole kilobytes, rounded up: 0, 1 for 1 to 1024, 2 for 1025 to 2048.
[[nodiscard]] std::int64_t KilobytesRoundedUp(std::int64_t bytes);

// "name (n KB)".
[[nodiscard]] QString DisplayText(const QString& name, std::int64_t bytes);

// The size of the regular file at path, or nothing when there is none (missing, a directory, a path no
// file can have).
[[nodiscard]] std::optional<std::int64_t> FileSize(const QString& path);

// Whether path, exactly as given, names an existing directory.
[[nodiscard]] bool IsDirectory(const QString& path);

// The host's list split at ';' and '|', empty items included, each keeping its own white space.
[[nodiscard]] QStringList SplitItems(const QString& attachments);

// An item that is rooted ('/' or '\' first, or ':' second) stands for itself; otherwise it is joined to
// the directory with one separator.
[[nodiscard]] QString Join(const QString& directory, const QString& item);

// The full paths, each followed by ';', with the trailing ';' of the whole string removed.
[[nodiscard]] QString Collected(const QStringList& fullPaths);

}  // namespace Skribol::AttachmentPaths
