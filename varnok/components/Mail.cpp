#include "Mail.h"

#include "mime/GMime.h"

namespace Varnok::Components {

void Mail::Load(std::string_view bytes) {
    content_.assign(bytes);
    subject_.reset();
    EnsureGMime();
    // GMime decodes RFC 2047 words in any charset and unfolds the header.
    GObjectPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(content_.data(), content_.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) return;
    if (const char* subject = g_mime_message_get_subject(message.get()); subject != nullptr) subject_ = subject;
}

}  // namespace Varnok::Components
