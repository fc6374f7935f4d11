#include "boundary/HostEncoding.h"

#include <windows.h>

#include <climits>
#include <new>

// Hosts pass and take strings in the system's ANSI code page (CP_ACP: 1252 on a German Windows).
namespace Varnok::Boundary {
namespace {

std::wstring Wide(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) return {};
    if (bytes.size() > INT_MAX) throw std::bad_alloc();
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage, DWORD flags, const char* replacement) {
    if (wide.empty()) return {};
    if (wide.size() > INT_MAX) throw std::bad_alloc();
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, replacement, nullptr);
    if (length <= 0) return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), size, narrow.data(), length, replacement, nullptr);
    return narrow;
}

}  // namespace

std::string FromHostEncoding(std::string_view bytes) {
    return Narrow(Wide(bytes, CP_ACP), CP_UTF8, 0, nullptr);
}

std::string ToHostEncoding(std::string_view utf8) {
    // No best fit: a character the code page lacks becomes "?", never a look-alike letter ("ł" as "l").
    // A system whose ANSI code page is UTF-8 holds every character and takes neither option.
    if (::GetACP() == CP_UTF8) return std::string(utf8);
    return Narrow(Wide(utf8, CP_UTF8), CP_ACP, WC_NO_BEST_FIT_CHARS, "?");
}

}  // namespace Varnok::Boundary
