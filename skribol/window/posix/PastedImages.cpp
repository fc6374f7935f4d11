#include "window/PastedImages.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Skribol {
namespace {

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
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
        unlinkat(folderFd_, QFile::encodeName(name).constData(), 0);
    }
    close(folderFd_);
    if (!anyKept) rmdir(QFile::encodeName(folder_).constData());
}

QString PastedImages::MakeFolder() {
    if (folderFd_ >= 0) return {};
    // mkdtemp makes a new folder of mode 0700 under a name nobody had: nothing of another can be in it.
    QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/skribol-bilder-XXXXXX"));
    if (mkdtemp(path.data()) == nullptr) return SystemReason(errno);
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        rmdir(path.constData());
        return SystemReason(error);
    }
    folder_ = QFile::decodeName(path);
    folderFd_ = fd;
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
    const QByteArray name = QFile::encodeName(saved.name);
    const int fd =
        openat(folderFd_, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        saved.failure = QStringLiteral("Die Datei kann nicht angelegt werden: ") + SystemReason(errno);
        return saved;
    }
    ++next_;
    names_.append(saved.name);
    QFile file;
    bool written = file.open(fd, QIODevice::WriteOnly, QFile::AutoCloseHandle) && image.save(&file, "PNG");
    written = file.flush() && written;
    const int error = errno;
    file.close();
    if (!written) {
        unlinkat(folderFd_, name.constData(), 0);
        names_.removeLast();
        saved.failure = QStringLiteral("Das Bild kann nicht gespeichert werden: ") + SystemReason(error);
        return saved;
    }
    saved.fullPath = folder_ + u'/' + saved.name;
    return saved;
}

void PastedImages::Keep(const QStringList& fullPaths) {
    if (folderFd_ < 0) return;
    for (const QString& path : fullPaths) {
        if (path.startsWith(folder_ + u'/')) kept_.insert(path.mid(folder_.size() + 1));
    }
}

}  // namespace Skribol
