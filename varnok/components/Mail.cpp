#include "Mail.h"

#include <memory>

#include "mime/GMime.h"

namespace Varnok::Components {
namespace {

struct ParserOptionsFree {
    void operator()(GMimeParserOptions* options) const noexcept { g_mime_parser_options_free(options); }
};

// Unencoded 8-bit header text is read as UTF-8 where it is valid, else byte by byte as Windows-1252,
// as the host boundary reads its strings.
std::unique_ptr<GMimeParserOptions, ParserOptionsFree> HeaderOptions() {
    std::unique_ptr<GMimeParserOptions, ParserOptionsFree> options(g_mime_parser_options_new());
    static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(options.get(), fallback);
    return options;
}

}  // namespace

void Mail::Load(std::string_view bytes) {
    content_.assign(bytes);
    subject_.reset();
    EnsureGMime();
    // GMime decodes RFC 2047 words in any charset and unfolds the header.
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(content_.data(), content_.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    const auto options = HeaderOptions();
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options.get()));
    if (!message) return;
    if (const char* subject = g_mime_message_get_subject(message.get()); subject != nullptr)
        subject_ = subject;
}

}  // namespace Varnok::Components
