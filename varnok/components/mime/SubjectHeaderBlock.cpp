#include "components/mime/SubjectHeaderBlock.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "components/mime/GMime.h"

namespace Varnok::Components {
namespace {

struct GFree {
    void operator()(char* text) const noexcept { g_free(text); }
};

}  // namespace

std::string SubjectHeaderBlock(std::string text) {
    // A line break from the server must not start a header line of its own.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    EnsureGMime();
    if (text.find("=?") != std::string::npos) {
        // Exchange's subject is already decoded; what looks like an encoded word in it must stay text, so the
        // whole subject goes as one word, which is decoded exactly once.
        const std::unique_ptr<char, GFree> base64(
            g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()));
        return "Subject: =?utf-8?b?" + std::string(base64 ? base64.get() : "") + "?=\r\n\r\n";
    }
    const std::unique_ptr<char, GFree> encoded(
        g_mime_utils_header_encode_text(nullptr, text.c_str(), "utf-8"));
    const std::string line = "Subject: " + std::string(encoded ? encoded.get() : "");
    const std::unique_ptr<char, GFree> folded(
        g_mime_utils_unstructured_header_fold(nullptr, nullptr, line.c_str()));
    std::string header;
    for (const char c : std::string_view(folded ? folded.get() : line.c_str())) {
        if (c == '\r') continue;
        if (c == '\n') header += '\r';
        header += c;
    }
    while (header.ends_with("\r\n")) header.resize(header.size() - 2);
    return header + "\r\n\r\n";
}

}  // namespace Varnok::Components
