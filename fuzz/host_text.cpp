// A host string: UTF-8 kept where it is well formed, otherwise read byte by byte as Windows-1252. Checked
// against GLib's own UTF-8 validation and code-page conversion.
#include <glib.h>

#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "boundary/HostText.h"
#include "boundary/NativeBoundary.h"

namespace {

struct GFree {
    void operator()(char* text) const noexcept { g_free(text); }
};

bool GlibValidUtf8(std::string_view bytes) {
    return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr) != FALSE;
}

// The five bytes Windows-1252 leaves open keep their own code point; iconv knows none of them.
bool HasOpenByte(std::string_view bytes) {
    return bytes.find_first_of("\x81\x8D\x8F\x90\x9D") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Varnok;
    const std::string_view bytes = Fuzz::Text(data, size);
    const bool valid = Boundary::IsValidUtf8(bytes);
    if (bytes.find('\0') == std::string_view::npos) {
        Fuzz::Require(valid == GlibValidUtf8(bytes), "UTF-8 validity as GLib sees it");
    }

    const std::string converted = Boundary::Windows1252ToUtf8(bytes);
    Fuzz::Require(Boundary::IsValidUtf8(converted), "Windows-1252 read as well-formed UTF-8");
    Fuzz::Require(converted.size() >= bytes.size() && converted.size() <= 3 * bytes.size(),
                  "one character per byte");
    if (!HasOpenByte(bytes)) {
        gsize written = 0;
        const std::unique_ptr<char, GFree> back(
            g_convert(converted.data(), static_cast<gssize>(converted.size()), "WINDOWS-1252", "UTF-8",
                      nullptr, &written, nullptr));
        Fuzz::Require(back && std::string_view(back.get(), written) == bytes,
                      "the bytes again in Windows-1252");
    }

    const std::string terminated(bytes);
    const auto read = Boundary::ReadHostString(terminated.c_str());
    Fuzz::Require(read && Boundary::IsValidUtf8(*read), "a host string read as UTF-8");
    const std::string_view untilNul(terminated.c_str());
    if (Boundary::IsValidUtf8(untilNul)) Fuzz::Require(*read == untilNul, "well-formed UTF-8 kept as it is");
    return 0;
}
