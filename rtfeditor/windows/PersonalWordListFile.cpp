#include "rtfeditor/PersonalWordListFile.h"

#include <windows.h>

#include <QDir>
#include <QFileInfo>

#include <array>
#include <utility>

namespace RTFEditor::WordListFile {
namespace {

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&&) = delete;
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    [[nodiscard]] HANDLE Get() const { return handle_; }
    [[nodiscard]] bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

std::wstring Wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// What a name stands for itself, a junction or a symbolic link never followed.
bool AttributesOf(HANDLE handle, DWORD& attributes) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info) == 0) return false;
    attributes = info.dwFileAttributes;
    return true;
}

// Our folder, held open while its file is used: held without sharing its deletion, it can be neither
// renamed nor replaced by a link in the meantime.
Handle OpenFolder(const QString& folder) {
    Handle handle(::CreateFileW(Wide(folder).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD attributes = 0;
    if (!handle.IsOpen() || !AttributesOf(handle.Get(), attributes) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return Handle(INVALID_HANDLE_VALUE);
    return handle;
}

// The list itself, only a file on the disk: no link, no folder, no pipe or device in its place.
Handle OpenFile(const QString& path, DWORD access, DWORD disposition) {
    Handle handle(::CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD attributes = 0;
    if (!handle.IsOpen() || ::GetFileType(handle.Get()) != FILE_TYPE_DISK ||
        !AttributesOf(handle.Get(), attributes) ||
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return Handle(INVALID_HANDLE_VALUE);
    return handle;
}

}  // namespace

QByteArray Read(const QString& path, qint64 most) {
    QByteArray content;
    const Handle folder = OpenFolder(QFileInfo(path).path());
    if (!folder.IsOpen()) return content;
    const Handle file = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
    if (!file.IsOpen()) return content;
    std::array<char, 65536> buffer{};
    while (content.size() < most) {
        DWORD got = 0;
        if (::ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) == 0 ||
            got == 0)
            break;
        content.append(buffer.data(), static_cast<qsizetype>(got));
    }
    content.truncate(most);
    return content;
}

bool Append(const QString& path, const QByteArray& line) {
    const QString folder = QFileInfo(path).path();
    // The data folder itself is the user's (%LOCALAPPDATA%); ours inside it takes its rights.
    if (!QDir().mkpath(QFileInfo(folder).path())) return false;
    if (::CreateDirectoryW(Wide(folder).c_str(), nullptr) == 0 && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    const Handle held = OpenFolder(folder);
    if (!held.IsOpen()) return false;
    // Appending alone: each write lands at the end, whoever else appends at the same time.
    const Handle file = OpenFile(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_ALWAYS);
    if (!file.IsOpen()) return false;
    qsizetype written = 0;
    while (written < line.size()) {
        DWORD put = 0;
        if (::WriteFile(file.Get(), line.constData() + written, static_cast<DWORD>(line.size() - written),
                        &put, nullptr) == 0 ||
            put == 0)
            return false;
        written += static_cast<qsizetype>(put);
    }
    return true;
}

}  // namespace RTFEditor::WordListFile
