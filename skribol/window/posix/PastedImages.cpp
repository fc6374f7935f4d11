/*
 * Does the file work for pasted images with POSIX calls. MakeFolder opens a descriptor on the new
 * folder, and files are written and removed by bare name relative to it, so they stay in that
 * folder even if its path changes. CloseFolder ends the descriptor's use and must come last.
 */
#include "window/PastedImages.h"

#include <QDir>
#include <QFile>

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

QString PastedImages::MakeFolder() {
    // mkdtemp makes a new folder of mode 0700 under a name nobody had: nothing of another can be in it.
    QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/skribol-bilder-XXXXXX"));
    if (mkdtemp(path.data()) == nullptr) return SystemReason(errno);
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved first because rmdir may overwrite errno.
        const int error = errno;
        rmdir(path.constData());
        return SystemReason(error);
    }
    folder_ = QFile::decodeName(path);
    folderFd_ = fd;
    return {};
}

PastedImages::NewFile PastedImages::WriteNewFile(const QString& name, const QByteArray& bytes) {
    const QByteArray fileName = QFile::encodeName(name);
    const int fd =
        openat(folderFd_, fileName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {false, SystemReason(errno)};
    int error = 0;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write of zero bytes sets no errno, so EIO stands in.
            error = put < 0 ? errno : EIO;
            break;
        }
        // A write may take only part: after 4 of 10 bytes the next starts at offset 4.
        done += put;
    }
    // close can report a late write error; an earlier error takes precedence.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return {true, {}};
    unlinkat(folderFd_, fileName.constData(), 0);
    // Still counts as created, so Save moves on to the next number.
    return {true, SystemReason(error)};
}

void PastedImages::RemoveFile(const QString& name) {
    unlinkat(folderFd_, QFile::encodeName(name).constData(), 0);
}

void PastedImages::CloseFolder(bool remove) {
    close(folderFd_);
    if (remove) rmdir(QFile::encodeName(folder_).constData());
}

}  // namespace Skribol
