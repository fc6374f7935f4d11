/*
 * Reaches the trace files through one folder descriptor that stays open, so opening, renaming and
 * looking up start from the folder that was checked and not from its path again. The constructor
 * creates the folder if needed and refuses one that fails its checks. OpenForAppend hands out
 * plain descriptors, which the caller gives to WriteAll and Identify and ends with Close.
 * Exclusive locks the same folder descriptor for as long as it lives, so the TraceFolder must
 * outlive it.
 */
#include "tolvtrace/TraceFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Tolv {
namespace {

// A path in a text for a person: long ones cut.
std::string Shown(const std::filesystem::path& path) {
    constexpr std::size_t Most = 200;
    std::string text = path.string();
    if (text.size() <= Most) return text;
    // Byte 200 is the first one dropped. If it continues a UTF-8 character, the cut moves back to
    // that character's start: an "ü" in bytes 199 and 200 gives a cut at 199, and the whole letter
    // goes.
    std::size_t cut = Most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
    return text.substr(0, cut) + "…";
}

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& why) {
    throw TracePlaceRefused("TolvTrace: " + why + " (\"" + Shown(path) +
                            "\"); es wird dort kein Trace geschrieben");
}

constexpr const char* NotAFile = "Die Trace-Datei ist keine gewöhnliche Datei";

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void MakeFolder(const std::filesystem::path& folder) {
    const auto parent = folder.parent_path();
    std::error_code ignored;
    // An error here is ignored because the mkdir below then fails and reports it.
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    // Made private from the start; one that exists already is checked, never changed.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Fail("mkdir");
}

// Device and inode name the file itself, so the identity survives a rename. Anything but a regular
// file gets size 0.
FileIdentity IdentityOf(const struct stat& seen) {
    return {static_cast<std::uint64_t>(seen.st_dev), static_cast<std::uint64_t>(seen.st_ino),
            S_ISREG(seen.st_mode) ? static_cast<std::uint64_t>(seen.st_size) : 0, S_ISREG(seen.st_mode)};
}

}  // namespace

struct TraceFolder::Held {
    int fd = -1;
};

TraceFolder::TraceFolder(const std::filesystem::path& folder)
    : path_(folder.empty() ? std::filesystem::path(".") : folder), held_(std::make_unique<Held>()) {
    MakeFolder(path_);
    int& fd = held_->fd;
    fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            Refuse(path_, "Der Ordner der Trace-Datei ist kein Ordner, sondern ein Link oder eine Datei");
        Fail("open");
    }
    struct stat seen {};
    if (::fstat(fd, &seen) != 0) {
        // close may overwrite errno, and Fail builds its exception from it. The descriptor is
        // closed by hand because the destructor does not run when the constructor throws.
        const int error = errno;
        ::close(fd);
        errno = error;
        Fail("fstat");
    }
    const bool own = seen.st_uid == ::geteuid();
    // Mode 0755 passes; 0775 has the group's write bit and is refused.
    const bool othersWrite = (seen.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (!own || othersWrite) {
        ::close(fd);
        Refuse(path_, own ? "Der Ordner der Trace-Datei ist für andere beschreibbar"
                          : "Der Ordner der Trace-Datei gehört einem anderen Benutzer");
    }
}

TraceFolder::~TraceFolder() {
    if (held_->fd >= 0) ::close(held_->fd);
}

int TraceFolder::OpenForAppend(const std::string& name, bool truncate) const {
    // Non-blocking, so a FIFO in the file's place cannot hold the open until someone reads it.
    const int flags =
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    // The mode 0600 counts only when this call creates the file; an existing file keeps its
    // rights.
    const int fd = ::openat(held_->fd, name.c_str(), flags, 0600);
    if (fd < 0) {
        if (errno == ELOOP) Refuse(path_ / name, "Die Trace-Datei ist ein symbolischer Link");
        // A FIFO nobody reads, a socket, a folder.
        if (errno == ENXIO || errno == EISDIR) Refuse(path_ / name, NotAFile);
        Fail("openat");
    }
    struct stat seen {};
    if (::fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode)) {
        ::close(fd);
        Refuse(path_ / name, NotAFile);
    }
    // Writes wait for the disk as before; only the open was not to wait.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        Fail("fcntl");
    }
    return fd;
}

void TraceFolder::Rename(const std::string& from, const std::string& to) const {
    const int fd = held_->fd;
    // A missing source counts as done, so a caller may move names that do not exist yet.
    if (::renameat(fd, from.c_str(), fd, to.c_str()) != 0 && errno != ENOENT) Fail("renameat");
}

bool TraceFolder::Look(const std::string& name, FileIdentity& seen) const {
    struct stat info {};
    // A symbolic link is described itself, not its target, and so shows up as not regular. On
    // failure seen stays unchanged.
    if (::fstatat(held_->fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    seen = IdentityOf(info);
    return true;
}

bool TraceFolder::Identify(int fd, FileIdentity& seen) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    seen = IdentityOf(info);
    return true;
}

void TraceFolder::WriteAll(int fd, const char* data, std::size_t size) {
    // write may take only part of the data: if 600 of 1000 bytes go out, the next round writes the
    // other 400.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw std::system_error(errno, std::generic_category(), "write");
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void TraceFolder::Close(int fd) noexcept {
    ::close(fd);
}

// Waits until the lock is free and starts again when a signal interrupts the wait; after another
// error held_ is false and the destructor unlocks nothing. The lock belongs to the open folder, so
// two TraceFolder objects exclude each other even in one process, but two Exclusive objects on the
// same TraceFolder do not.
TraceFolder::Exclusive::Exclusive(const TraceFolder& folder) : folder_(folder) {
    int result = 0;
    do {
        result = ::flock(folder_.held_->fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    held_ = result == 0;
}

TraceFolder::Exclusive::~Exclusive() {
    if (held_) ::flock(folder_.held_->fd, LOCK_UN);
}

}  // namespace Tolv
