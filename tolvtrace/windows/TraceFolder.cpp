/*
 * Keeps the trace files in one folder whose handle stays open, and reaches them by full path,
 * since that handle keeps the folder from being renamed or deleted. The constructor creates the
 * folder if needed, refuses a link or a file in its place and opens the lock file. OpenForAppend
 * turns a Windows handle into a C runtime descriptor, which WriteAll, Identify and Close then work
 * on. Exclusive locks the lock file for as long as it lives, so the TraceFolder must outlive it.
 */
#include "tolvtrace/TraceFolder.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include <system_error>

namespace Tolv {
namespace {

// A path in a text for a person: long ones cut.
std::string Shown(const std::filesystem::path& path) {
    constexpr std::size_t Most = 200;
    // u8string gives UTF-8 whatever the active code page is, which the cut below relies on.
    const std::u8string wide = path.u8string();
    std::string text(wide.begin(), wide.end());
    if (text.size() <= Most) return text;
    // Moves back from byte 200 to the start of a character, so a longer UTF-8 sequence is dropped
    // whole and not split.
    std::size_t cut = Most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
    return text.substr(0, cut) + "…";
}

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& why) {
    throw TracePlaceRefused("TolvTrace: " + why + " (\"" + Shown(path) +
                            "\"); es wird dort kein Trace geschrieben");
}

// Reads the thread's last error, so it has to come directly after the call that failed.
[[noreturn]] void Fail(const char* what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// Delete sharing lets a trace file be renamed while a writer still has it open; without it Rename
// would fail with a sharing violation.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IdentityOf(HANDLE handle, FileIdentity& seen) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info) == 0) return false;
    const bool regular =
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    // Volume serial number and file index together name the file. The index comes in two halves:
    // high 1 and low 2 give 0x100000002.
    seen = {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32U) | info.nFileIndexLow,
            regular ? (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32U) | info.nFileSizeLow : 0,
            regular};
    return true;
}

bool IsReparsePoint(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle, &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A name of the folder itself, never followed if it is a junction or a symbolic link.
HANDLE OpenInFolder(const std::filesystem::path& file, DWORD access, DWORD disposition, DWORD flags) {
    return ::CreateFileW(file.c_str(), access, ShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
}

}  // namespace

// The folder handle, which lets nobody delete or rename the folder while it is held, and the lock file.
struct TraceFolder::Held {
    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE lock = INVALID_HANDLE_VALUE;
    // The handles are closed here and not in the destructor of TraceFolder, because that one does
    // not run when its constructor throws, while the finished held_ member is still destroyed.
    ~Held() {
        if (lock != INVALID_HANDLE_VALUE) ::CloseHandle(lock);
        if (folder != INVALID_HANDLE_VALUE) ::CloseHandle(folder);
    }
};

TraceFolder::TraceFolder(const std::filesystem::path& folder)
    : path_(folder.empty() ? std::filesystem::path(".") : folder), held_(std::make_unique<Held>()) {
    const auto parent = path_.parent_path();
    std::error_code ignored;
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    // A new folder takes the rights of the user's own folder it lies in; one that exists is never changed.
    if (::CreateDirectoryW(path_.c_str(), nullptr) == 0 && ::GetLastError() != ERROR_ALREADY_EXISTS)
        Fail("CreateDirectoryW");
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. The reparse flag opens a
    // link itself, so the attribute check below sees the link and not its target.
    held_->folder = ::CreateFileW(path_.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held_->folder == INVALID_HANDLE_VALUE) Fail("CreateFileW");
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(held_->folder, &info) == 0) Fail("GetFileInformationByHandle");
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        Refuse(path_, "Der Ordner der Trace-Datei ist kein Ordner, sondern ein Link oder eine Datei");
    // Directories take no byte-range lock: the writers of this folder share one on a file of its own.
    held_->lock = OpenInFolder(path_ / "trace.lock", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 0);
    if (held_->lock == INVALID_HANDLE_VALUE) Fail("CreateFileW");
    if (IsReparsePoint(held_->lock))
        Refuse(path_ / "trace.lock", "Die Sperrdatei des Trace ist ein symbolischer Link");
}

TraceFolder::~TraceFolder() = default;

// Takes the name as UTF-8 and creates the file if it is missing. The file is opened without
// emptying it, checked for being a link, and only then cut.
int TraceFolder::OpenForAppend(const std::string& name, bool truncate) const {
    const std::filesystem::path file = path_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
    HANDLE handle = OpenInFolder(
        file, FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_ALWAYS, 0);
    if (handle == INVALID_HANDLE_VALUE) Fail("CreateFileW");
    if (IsReparsePoint(handle)) {
        ::CloseHandle(handle);
        Refuse(file, "Die Trace-Datei ist ein symbolischer Link");
    }
    // Emptied only once it is known to be the file itself.
    if (truncate && ::SetEndOfFile(handle) == 0) {
        ::CloseHandle(handle);
        Fail("SetEndOfFile");
    }
    // From here the descriptor owns the handle, and Close ends both. Only when this call fails is
    // the handle still to be closed on its own.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        Fail("_open_osfhandle");
    }
    return fd;
}

// Replaces an existing target. A source that does not exist counts as done, so a caller may move
// names that are not there yet.
void TraceFolder::Rename(const std::string& from, const std::string& to) const {
    const auto source = path_ / std::filesystem::path(std::u8string(from.begin(), from.end()));
    const auto target = path_ / std::filesystem::path(std::u8string(to.begin(), to.end()));
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) == 0 &&
        ::GetLastError() != ERROR_FILE_NOT_FOUND)
        Fail("MoveFileExW");
}

bool TraceFolder::Look(const std::string& name, FileIdentity& seen) const {
    const auto file = path_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
    // Asks for the attributes only. The backup flag lets a folder of that name open too, which is
    // then reported as not regular instead of as absent.
    const HANDLE handle = OpenInFolder(file, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = IdentityOf(handle, seen);
    ::CloseHandle(handle);
    return known;
}

bool TraceFolder::Identify(int fd, FileIdentity& seen) {
    // The handle still belongs to the descriptor and must not be closed here.
    return IdentityOf(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), seen);
}

void TraceFolder::WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // _write returns an int, so one call gets at most INT_MAX bytes. With 3221225472 bytes the
        // first call is offered 2147483647 and, if it takes them all, the second the remaining
        // 1073741825.
        const int written = ::_write(fd, data, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
        if (written <= 0) throw std::system_error(errno, std::generic_category(), "write");
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void TraceFolder::Close(int fd) noexcept {
    ::_close(fd);
}

// Locks one byte at offset 0, which works on an empty file too, and waits until it is free. If the
// call fails, held_ is false and the caller goes on without the lock.
TraceFolder::Exclusive::Exclusive(const TraceFolder& folder) : folder_(folder) {
    OVERLAPPED whole{};
    held_ = ::LockFileEx(folder_.held_->lock, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole) != 0;
}

TraceFolder::Exclusive::~Exclusive() {
    // Unlocking must name the same range that was locked: offset 0, length 1.
    OVERLAPPED whole{};
    if (held_) ::UnlockFileEx(folder_.held_->lock, 0, 1, 0, &whole);
}

}  // namespace Tolv
