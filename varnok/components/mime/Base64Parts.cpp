#include "components/mime/Base64Parts.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/failures/QuotedText.h"
#include "components/failures/SystemErrorText.h"
#include "components/mime/Base64Lines.h"
#include "components/mime/OneWayStream.h"

namespace Varnok::Components {
namespace {

// Whole lines of input per read: large reads, and no line split between two of them.
constexpr std::size_t InputBlock = Base64Lines::LineInput * 2048;

// A part's content as GMime sees it: already encoded, so GMime copies it without encoding it again. Its first
// read writes the encoded body into the sink itself, at the very place GMime would have written it, and then
// reports the end.
struct VarnokBase64Splice {
    GMimeStream parent;
    GMimeStream* source;  // the raw bytes, owned
    char* name;           // the attachment's, for the text of a failed read; g_malloc'ed
    MessageSink* sink;
    gboolean done;
};

struct VarnokBase64SpliceClass {
    GMimeStreamClass parent_class;
};

G_DEFINE_TYPE(VarnokBase64Splice, varnok_base64_splice, GMIME_TYPE_STREAM)

VarnokBase64Splice& SpliceOf(GMimeStream* stream) {
    return *reinterpret_cast<VarnokBase64Splice*>(stream);
}

// Fills `block` as far as the source goes; -1 on a read failure.
gint64 ReadBlock(GMimeStream* source, unsigned char* block, std::size_t size) {
    std::size_t have = 0;
    // A stream may return less than was asked for. A block left short before the end would be
    // taken for the last one, and the rest of the content would be lost.
    while (have < size) {
        const ssize_t got = g_mime_stream_read(source, reinterpret_cast<char*>(block) + have, size - have);
        if (got < 0) return -1;
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    return static_cast<gint64>(have);
}

// Encodes straight into the sink's free room, as many whole lines at a time as fit: 200 free bytes
// hold two lines (156 bytes), so 114 input bytes are taken. A shorter last line needs no more room
// than a whole one.
bool EncodeInto(MessageSink& sink, const unsigned char* in, std::size_t size) {
    while (size > 0) {
        const std::span<char> room = sink.Room(Base64Lines::LineOutput);
        if (room.empty()) return false;
        const std::size_t lines = room.size() / Base64Lines::LineOutput;
        const std::size_t take =
            size < lines * Base64Lines::LineInput ? size : lines * Base64Lines::LineInput;
        if (!sink.Commit(Base64Lines::Encode(in, take, room.data()))) return false;
        in += take;
        size -= take;
    }
    return true;
}

bool Splice(GMimeStream* source, const char* name, MessageSink& sink) {
    if (g_mime_stream_reset(source) != 0) {
        sink.NoteWriteError("Der Inhalt eines Teils ist nicht von vorn lesbar");
        return false;
    }
    // Not cleared first: every byte encoded is one read, and a mail of many small parts would clear a block
    // for each.
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): a heap block left uncleared
    const auto block = std::make_unique_for_overwrite<unsigned char[]>(InputBlock);
    for (;;) {
        const gint64 got = ReadBlock(source, block.get(), InputBlock);
        if (got < 0) {
            const std::string why = SystemErrorText(errno);
            sink.NoteWriteError("Der Anhang " + Quoted(name != nullptr ? name : "") +
                                " ist nicht lesbar: " + why);
            return false;
        }
        if (!EncodeInto(sink, block.get(), static_cast<std::size_t>(got))) return false;
        if (static_cast<std::size_t>(got) < InputBlock) return true;
    }
}

ssize_t ReadSpliced(GMimeStream* stream, char*, size_t) {
    auto& splice = SpliceOf(stream);
    if (splice.done) return 0;
    splice.done = TRUE;
    if (Splice(splice.source, splice.name, *splice.sink)) return 0;
    errno = EIO;
    return -1;
}

gboolean AtEnd(GMimeStream* stream) {
    return SpliceOf(stream).done;
}
// Reports success but leaves `done` set: a reset by GMime must not make the body go out again.
int Reset(GMimeStream*) {
    return 0;
}
gint64 Position(GMimeStream*) {
    return 0;
}

void Finalize(GObject* object) {
    auto& splice = *reinterpret_cast<VarnokBase64Splice*>(object);
    if (splice.source != nullptr) g_object_unref(splice.source);
    g_free(splice.name);
    G_OBJECT_CLASS(varnok_base64_splice_parent_class)->finalize(object);
}

void varnok_base64_splice_class_init(VarnokBase64SpliceClass* type) {
    G_OBJECT_CLASS(type)->finalize = Finalize;
    GMimeStreamClass* stream = GMIME_STREAM_CLASS(type);
    stream->read = ReadSpliced;
    stream->write = OneWayStream::NoWrite;
    stream->flush = OneWayStream::NoFlush;
    stream->close = OneWayStream::NoClose;
    stream->eos = AtEnd;
    stream->reset = Reset;
    stream->tell = Position;
    OneWayStream::Unseekable(*stream);
}

void varnok_base64_splice_init(VarnokBase64Splice* stream) {
    stream->source = nullptr;
    stream->name = nullptr;
    stream->sink = nullptr;
    stream->done = FALSE;
}

GObjectPtr<GMimeStream> NewSplice(GMimeStream* source, const char* name, MessageSink& sink) {
    auto* stream = static_cast<VarnokBase64Splice*>(g_object_new(varnok_base64_splice_get_type(), nullptr));
    g_mime_stream_construct(GMIME_STREAM(stream), 0, -1);
    stream->source = GMIME_STREAM(g_object_ref(source));
    stream->name = g_strdup(name);
    stream->sink = &sink;
    return GObjectPtr<GMimeStream>(GMIME_STREAM(stream));
}

void SpliceLeaf(GMimeObject*, GMimeObject* part, gpointer sink) {
    if (!GMIME_IS_PART(part)) return;
    GMimePart* leaf = GMIME_PART(part);
    GMimeDataWrapper* content = g_mime_part_get_content(leaf);
    if (content == nullptr || g_mime_part_get_content_encoding(leaf) != GMIME_CONTENT_ENCODING_BASE64 ||
        g_mime_data_wrapper_get_encoding(content) != GMIME_CONTENT_ENCODING_DEFAULT) {
        return;
    }
    GMimeStream* source = g_mime_data_wrapper_get_stream(content);
    if (source == nullptr) return;
    const auto splice = NewSplice(source, g_mime_part_get_filename(leaf), *static_cast<MessageSink*>(sink));
    const GObjectPtr<GMimeDataWrapper> encoded(
        g_mime_data_wrapper_new_with_stream(splice.get(), GMIME_CONTENT_ENCODING_BASE64));
    g_mime_part_set_content(leaf, encoded.get());
    g_mime_part_set_content_encoding(leaf, GMIME_CONTENT_ENCODING_BASE64);
}

}  // namespace

void EncodeBase64PartsInto(GMimeMessage* message, MessageSink& sink) {
    g_mime_message_foreach(message, SpliceLeaf, &sink);
}

GObjectPtr<GMimeDataWrapper> Base64Content(GMimeStream* source, const std::string& name, MessageSink& sink) {
    const auto splice = NewSplice(source, name.c_str(), sink);
    return GObjectPtr<GMimeDataWrapper>(
        g_mime_data_wrapper_new_with_stream(splice.get(), GMIME_CONTENT_ENCODING_BASE64));
}

}  // namespace Varnok::Components
