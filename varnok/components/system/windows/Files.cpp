/*
 * Gives the components' file calls on Windows, using Win32 handles where the C runtime offers too
 * little and handing out runtime descriptors. DescriptorOf ties the two together: each newly
 * opened handle passes through it, and Win32 errors become errno values there and in ReadAt. A
 * temporary file lives under a random name until its handles close, and Duplicate opens it again
 * for a second, independent position.
 */
#include "components/system/Files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <random>
#include <string>

namespace Varnok::Components::Files {
namespace {

HANDLE HandleOf(int fd) noexcept {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Must run before any other system call, which could replace the last error. Causes not listed
// become EIO.
void SetErrnoFromSystem() noexcept {
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: errno = EACCES; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
        case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
        case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
        default: errno = EIO; break;
    }
}

// A C runtime descriptor for a handle; the handle is closed when that fails.
int DescriptorOf(HANDLE handle, int flags) noexcept {
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem();
        return -1;
    }
    // On success the descriptor owns the handle, so _close in Close releases both; CloseHandle is
    // only for the case where no descriptor came about.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

// Sharing deletion is what lets Duplicate reopen a temporary file: its first handle holds DELETE
// access, and an open that did not share it would be refused.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

int OpenForReading(const std::filesystem::path& file) noexcept {
    // No handle of ours is inherited (no security attributes); the wide name reaches every file.
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    return DescriptorOf(handle, _O_RDONLY | _O_BINARY);
}

bool RegularFileSize(int fd, std::uint64_t& size) noexcept {
    const HANDLE handle = HandleOf(fd);
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || ::GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
    size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32U) | info.nFileSizeLow;
    return true;
}

// _read takes no count above INT_MAX, so a larger request comes back short and the caller has to
// read on.
long long Read(int fd, char* buffer, std::size_t size) noexcept {
    return ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

long long ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) noexcept {
    // The offset is split into 32-bit halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
    DWORD got = 0;
    if (::ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(std::min<std::size_t>(size, INT_MAX)), &got,
                   &at) == 0) {
        // With an OVERLAPPED offset, ReadFile reports the end of the file as an error; 0 is what
        // pread gives for it on POSIX.
        if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
        SetErrnoFromSystem();
        return -1;
    }
    return got;
}

long long Write(int fd, const char* data, std::size_t size) noexcept {
    return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

int Close(int fd) noexcept {
    return ::_close(fd);
}

int OpenTemporary(const std::filesystem::path& folder) noexcept {
    try {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path name = folder / ("varnok-mail-" + std::to_string(random()));
            // Gone with its last handle; until then shared only with whoever may delete it.
            const HANDLE handle =
                ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, ShareAll, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            // Only a name already taken earns another try, up to 100; any other failure goes to
            // DescriptorOf, which sets errno and returns -1.
            if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) continue;
            return DescriptorOf(handle, _O_RDWR | _O_BINARY);
        }
        errno = EEXIST;
        return -1;
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}

int Duplicate(int fd) noexcept {
    // Opened anew, so the writer's position is its own: reads at an offset move this handle's position.
    const HANDLE handle = ::ReOpenFile(HandleOf(fd), GENERIC_READ | GENERIC_WRITE, ShareAll, 0);
    return DescriptorOf(handle, _O_RDWR | _O_BINARY);
}

}  // namespace Varnok::Components::Files
