#include "window/PastedImages.h"

#include <windows.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QUuid>

#include <algorithm>
#include <string>

namespace Skribol {
namespace {

QString SystemReason(DWORD error) {
    return QStringLiteral("Windows-Fehler %1").arg(error);
}

std::wstring Native(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

}  // namespace

PastedImages::~PastedImages() {
    if (folderFd_ < 0) return;
    bool anyKept = false;
    for (const QString& name : names_) {
        if (kept_.contains(name)) {
            anyKept = true;
            continue;
        }
        ::DeleteFileW(Native(folder_ + u'/' + name).c_str());
    }
    if (!anyKept) ::RemoveDirectoryW(Native(folder_).c_str());
}

QString PastedImages::MakeFolder() {
    if (folderFd_ >= 0) return {};
    // A new folder under a name nobody had (CreateDirectory refuses one that exists) in the user's own
    // temporary folder, which only the user may enter.
    const QString path = QDir::tempPath() + QStringLiteral("/skribol-bilder-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (::CreateDirectoryW(Native(path).c_str(), nullptr) == FALSE) return SystemReason(::GetLastError());
    folder_ = path;
    // No descriptor here: the folder is named by its path, each file made new in it.
    folderFd_ = 0;
    return {};
}

PastedImages::Saved PastedImages::Save(const QImage& image) {
    Saved saved{QStringLiteral("Bild %1.png").arg(next_), {}, {}};
    if (image.isNull()) {
        saved.failure = QStringLiteral("Die Zwischenablage enthält kein lesbares Bild.");
        return saved;
    }
    if (const QString failure = MakeFolder(); !failure.isEmpty()) {
        saved.failure =
            QStringLiteral("Der Ordner für eingefügte Bilder kann nicht angelegt werden: ") + failure;
        return saved;
    }
    const QString fullPath = folder_ + u'/' + saved.name;
    // Made new, never an existing file or a link put in its place.
    HANDLE handle = ::CreateFileW(Native(fullPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        saved.failure =
            QStringLiteral("Die Datei kann nicht angelegt werden: ") + SystemReason(::GetLastError());
        return saved;
    }
    ++next_;
    names_.append(saved.name);
    QByteArray png;
    bool written = false;
    DWORD error = 0;
    {
        QBuffer memory(&png);
        written = memory.open(QIODevice::WriteOnly) && image.save(&memory, "PNG");
    }
    for (qsizetype done = 0; written && done < png.size();) {
        DWORD put = 0;
        const auto chunk = static_cast<DWORD>(std::min<qsizetype>(png.size() - done, 1 << 20));
        if (::WriteFile(handle, png.constData() + done, chunk, &put, nullptr) == FALSE || put == 0) {
            error = ::GetLastError();
            written = false;
            break;
        }
        done += put;
    }
    ::CloseHandle(handle);
    if (!written) {
        ::DeleteFileW(Native(fullPath).c_str());
        names_.removeLast();
        saved.failure = QStringLiteral("Das Bild kann nicht gespeichert werden: ") + SystemReason(error);
        return saved;
    }
    saved.fullPath = fullPath;
    return saved;
}

void PastedImages::Keep(const QStringList& fullPaths) {
    if (folderFd_ < 0) return;
    for (const QString& path : fullPaths) {
        if (path.startsWith(folder_ + u'/')) kept_.insert(path.mid(folder_.size() + 1));
    }
}

}  // namespace Skribol
