#include "window/PastedImages.h"

#include <windows.h>

#include <QDir>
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

QString PastedImages::MakeFolder() {
    // A new folder under a name nobody had (CreateDirectory refuses one that exists) in the user's own
    // temporary folder, which only the user may enter. It is named by its path, each file made new in it.
    const QString path = QDir::tempPath() + QStringLiteral("/skribol-bilder-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (::CreateDirectoryW(Native(path).c_str(), nullptr) == FALSE) return SystemReason(::GetLastError());
    folder_ = path;
    return {};
}

PastedImages::NewFile PastedImages::WriteNewFile(const QString& name, const QByteArray& bytes) {
    const std::wstring path = Native(folder_ + u'/' + name);
    // Made new, never an existing file or a link put in its place.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {false, SystemReason(::GetLastError())};
    DWORD error = 0;
    for (qsizetype done = 0; done < bytes.size();) {
        DWORD put = 0;
        const auto chunk = static_cast<DWORD>(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        if (::WriteFile(handle, bytes.constData() + done, chunk, &put, nullptr) == FALSE || put == 0) {
            error = ::GetLastError();
            if (error == 0) error = ERROR_WRITE_FAULT;
            break;
        }
        done += put;
    }
    if (::CloseHandle(handle) == FALSE && error == 0) error = ::GetLastError();
    if (error == 0) return {true, {}};
    ::DeleteFileW(path.c_str());
    return {true, SystemReason(error)};
}

void PastedImages::RemoveFile(const QString& name) {
    ::DeleteFileW(Native(folder_ + u'/' + name).c_str());
}

void PastedImages::CloseFolder(bool remove) {
    if (remove) ::RemoveDirectoryW(Native(folder_).c_str());
}

}  // namespace Skribol
