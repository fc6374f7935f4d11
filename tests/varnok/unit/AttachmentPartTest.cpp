#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/mime/AttachmentPart.h"
#include "components/mime/GMime.h"

using Varnok::Components::AttachmentType;
using Varnok::Components::GObjectPtr;

namespace {

struct FormatOptionsFree {
    void operator()(GMimeFormatOptions* options) const noexcept { g_mime_format_options_free(options); }
};

// The headers GMime writes for the part, up to the blank line after them.
std::string GMimeHeaders(const AttachmentType& type, const std::string& name) {
    Varnok::Components::EnsureGMime();
    GObjectPtr<GMimeStream> empty(g_mime_stream_mem_new());
    GObjectPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(empty.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    const auto part = Varnok::Components::AttachmentPart(type, name, content.get());
    GObjectPtr<GMimeStream> out(g_mime_stream_mem_new());
    const std::unique_ptr<GMimeFormatOptions, FormatOptionsFree> options(g_mime_format_options_new());
    g_mime_format_options_set_newline_format(options.get(), GMIME_NEWLINE_FORMAT_DOS);
    g_mime_object_write_to_stream(part.get(), options.get(), out.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    const std::string written(reinterpret_cast<const char*>(bytes->data), bytes->len);
    return written.substr(0, written.find("\r\n\r\n") + 4);
}

// Where the name is a plain token and no line folds, the part headers written as text are GMime's to the
// byte; elsewhere GMime writes them.
TEST(AttachmentPart, PlainHeadersAreGMimesOwnOrNone) {
    struct Case {
        AttachmentType type;
        std::string name;
        bool plain;
    };
    const AttachmentType pdf{"application", "pdf", std::nullopt};
    const AttachmentType text{"text", "plain", "utf-8"};
    const AttachmentType docx{"application", "vnd.openxmlformats-officedocument.wordprocessingml.document",
                              std::nullopt};
    for (const auto& c : std::vector<Case>{
             {pdf, "bericht-2024_01.pdf", true},
             {text, "notiz.txt", true},
             {AttachmentType{"text", "plain", "windows-1252"}, "ALT.TXT", true},
             {pdf, std::string(30, 'x') + ".pdf", true},  // its disposition line 76 characters long
             {pdf, std::string(31, 'x') + ".pdf", false},
             {pdf, std::string(60, 'x') + ".pdf", false},  // folded by GMime
             {docx, "datei.docx", false},                  // its type line folds
             {pdf, "Bericht 2024.pdf", false},
             {pdf,
              "Gr\xc3\xbc\xc3\x9f"
              "e.pdf",
              false},
             {pdf, "a;b.pdf", false},
             {pdf, "a=b.pdf", false},
             {pdf, "\"x\".pdf", false},
             {pdf, "x*.pdf", false},
             {pdf, "x%41.pdf", false},
             {pdf, "", false},
         }) {
        const std::string plain = Varnok::Components::PlainAttachmentHeaders(c.type, c.name);
        if (c.plain) {
            EXPECT_EQ(plain, GMimeHeaders(c.type, c.name)) << c.name;
        } else {
            EXPECT_EQ(plain, "") << c.name;
        }
    }
}

}  // namespace
