/*
 * Holds the text and file system rules for attachment paths, without any state. A host's list
 * passes through SplitItems, Join and FileSize on its way in, and Collected builds the string that
 * goes out.
 */
#include "window/AttachmentPaths.h"

#include <QFileInfo>

namespace Skribol::AttachmentPaths {
namespace {

// Qt refuses such a path with a warning; no file can have it anyway.
bool CannotBeAPath(const QString& path) {
    return path.isEmpty() || path.contains(QChar(u'\0'));
}

}  // namespace

std::int64_t KilobytesRoundedUp(std::int64_t bytes) {
    // Without this, 0 bytes would give -1 / 1024 + 1 = 1, as the division truncates toward zero.
    if (bytes <= 0) return 0;
    // 1024 gives 1023 / 1024 + 1 = 1, and 1025 gives 2. Subtracting first can't overflow, unlike
    // adding 1023.
    return (bytes - 1) / 1024 + 1;
}

QString DisplayText(const QString& name, std::int64_t bytes) {
    return name + QStringLiteral(" (") + QString::number(KilobytesRoundedUp(bytes)) + QStringLiteral(" KB)");
}

std::optional<std::int64_t> FileSize(const QString& path) {
    if (CannotBeAPath(path)) return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    return info.size();
}

bool IsDirectory(const QString& path) {
    return !CannotBeAPath(path) && QFileInfo(path).isDir();
}

// "a;b|c" gives three items; an empty text gives one empty item, not none.
QStringList SplitItems(const QString& attachments) {
    QString list = attachments;
    list.replace(QChar(u';'), QChar(u'|'));
    return list.split(QChar(u'|'), Qt::KeepEmptyParts);
}

QString Join(const QString& directory, const QString& item) {
    const bool rooted = item.startsWith(QChar(u'/')) || item.startsWith(QChar(u'\\')) ||
                        (item.size() > 1 && item.at(1) == QChar(u':'));
    if (rooted) return item;
    const bool separated = directory.endsWith(QChar(u'/')) || directory.endsWith(QChar(u'\\')) ||
                           directory.endsWith(QChar(u':'));
    // "/data" and "/data/" both give "/data/a.txt" for "a.txt".
    return separated ? directory + item : directory + QChar(u'/') + item;
}

QString Collected(const QStringList& fullPaths) {
    QString joined;
    for (const QString& path : fullPaths) joined += path + QChar(u';');
    while (joined.endsWith(QChar(u';'))) joined.chop(1);
    return joined;
}

}  // namespace Skribol::AttachmentPaths
