/*
 * Carries the components' file calls on POSIX, where a failing system call leaves its cause in
 * errno. Reading and writing repeat after EINTR, so a signal does not surface there as a failure,
 * though fewer bytes than asked for may come back.
 */
#include "components/system/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace Varnok::Components::Files {

// O_NONBLOCK makes opening a pipe without a writer return at once; RegularFileSize then rejects
// it, as only S_ISREG passes there.
int OpenForReading(const std::filesystem::path& file) noexcept {
    return ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

bool RegularFileSize(int fd, std::uint64_t& size) noexcept {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

long long Read(int fd, char* buffer, std::size_t size) noexcept {
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

long long ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) noexcept {
    ssize_t got = 0;
    do {
        got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

long long Write(int fd, const char* data, std::size_t size) noexcept {
    ssize_t written = 0;
    do {
        written = ::write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    return written;
}

int Close(int fd) noexcept {
    return ::close(fd);
}

int OpenTemporary(const std::filesystem::path& folder) noexcept {
    try {
        const std::string pattern = (folder / "varnok-mail-XXXXXX").string();
        // mkostemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.data());
        return fd;
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}

// Both descriptors share one file position, which ReadAt leaves alone because pread does not move
// it.
int Duplicate(int fd) noexcept {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace Varnok::Components::Files
