#include "rtfeditor/PersonalWordListFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>

namespace RTFEditor::WordListFile {
namespace {

// The folder must be a real folder of ours that nobody else may write.
bool IsOwnFolder(const QByteArray& folder) {
    struct stat info {};
    if (lstat(folder.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opened without waiting, so that a FIFO or a device in its place cannot hold the program; only a regular
// file of ours is then read or written.
bool IsOwnFile(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    [[nodiscard]] int Get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

QByteArray Read(const QString& path, qint64 most) {
    QByteArray content;
    if (!IsOwnFolder(QFile::encodeName(QFileInfo(path).path()))) return content;
    const Descriptor fd(
        open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0 || !IsOwnFile(fd.Get())) return content;
    std::array<char, 65536> buffer{};
    while (content.size() < most) {
        const ssize_t got = read(fd.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        content.append(buffer.data(), got);
    }
    content.truncate(most);
    return content;
}

bool Append(const QString& path, const QByteArray& line) {
    const QFileInfo file(path);
    const QString folder = file.path();
    // The data folder itself is the user's ($XDG_DATA_HOME); ours inside it is made private.
    if (!QDir().mkpath(QFileInfo(folder).path())) return false;
    const QByteArray folderName = QFile::encodeName(folder);
    if (mkdir(folderName.constData(), 0700) != 0 && errno != EEXIST) return false;
    if (!IsOwnFolder(folderName)) return false;
    const Descriptor fd(open(QFile::encodeName(path).constData(),
                             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (fd.Get() < 0 || !IsOwnFile(fd.Get())) return false;
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t put =
            write(fd.Get(), line.constData() + written, static_cast<size_t>(line.size() - written));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        written += put;
    }
    return true;
}

}  // namespace RTFEditor::WordListFile
