/*
 * Gives GMime an output stream whose writes end up in a MessageSink. Bytes are appended as they
 * come or, with stuffing on, go through the stream's one DotStuffer, which serves all its writes.
 * A refused append or flush comes back as -1, so GMime learns that the sink has failed.
 */
#include "components/mime/FillStream.h"

#include <cerrno>
#include <new>
#include <type_traits>

#include "components/mime/OneWayStream.h"
#include "components/smtp/DotStuffing.h"

namespace Varnok::Components {
namespace {

struct VarnokFillStream {
    GMimeStream parent;
    MessageSink* fill;
    gboolean stuffing;
    DotStuffer stuffer;  // trivially destructible: GObject frees the instance
};

struct VarnokFillStreamClass {
    GMimeStreamClass parent_class;
};

static_assert(std::is_trivially_destructible_v<DotStuffer>);

G_DEFINE_TYPE(VarnokFillStream, varnok_fill_stream, GMIME_TYPE_STREAM)

MessageSink& FillOf(GMimeStream* stream) {
    return *reinterpret_cast<VarnokFillStream*>(stream)->fill;
}

ssize_t WriteBytes(GMimeStream* stream, const char* bytes, size_t size) {
    auto& fill = FillOf(stream);
    auto& self = *reinterpret_cast<VarnokFillStream*>(stream);
    bool taken = true;
    if (!self.stuffing) {
        taken = fill.Append(bytes, size);
    } else {
        // Once a piece is refused, the later ones are dropped, so the sink gets no text with a gap
        // in it.
        self.stuffer.Pieces(std::string_view(bytes, size), [&](std::string_view piece) {
            taken = taken && fill.Append(piece.data(), piece.size());
        });
    }
    if (!taken) {
        errno = EIO;
        return -1;
    }
    // Counts what GMime handed over, without added dots: a line of "." and CR LF counts as 3 bytes
    // though 4 go out. A larger result would not match the size GMime asked to write.
    stream->position += static_cast<gint64>(size);
    return static_cast<ssize_t>(size);
}

int FlushBytes(GMimeStream* stream) {
    return FillOf(stream).Flush() ? 0 : -1;
}

gboolean NeverAtEnd(GMimeStream*) {
    return FALSE;
}
// What has gone into the sink cannot be taken back, so starting over is refused.
int NoReset(GMimeStream*) {
    return -1;
}

void varnok_fill_stream_class_init(VarnokFillStreamClass* type) {
    GMimeStreamClass* stream = GMIME_STREAM_CLASS(type);
    stream->read = OneWayStream::NoRead;
    stream->write = WriteBytes;
    stream->flush = FlushBytes;
    stream->close = OneWayStream::NoClose;
    stream->eos = NeverAtEnd;
    stream->reset = NoReset;
    stream->tell = OneWayStream::KeptPosition;
    OneWayStream::Unseekable(*stream);
}

void varnok_fill_stream_init(VarnokFillStream* stream) {
    stream->fill = nullptr;
    stream->stuffing = FALSE;
    // GObject allocates the instance without running C++ constructors, so the stuffer is
    // constructed in place.
    new (&stream->stuffer) DotStuffer();
}

}  // namespace

GObjectPtr<GMimeStream> NewFillStream(MessageSink& fill, bool dotStuffing) {
    auto* stream = static_cast<VarnokFillStream*>(g_object_new(varnok_fill_stream_get_type(), nullptr));
    g_mime_stream_construct(GMIME_STREAM(stream), 0, -1);
    // The init function leaves the sink null, so it has to be set before the first write or flush.
    stream->fill = &fill;
    stream->stuffing = dotStuffing ? TRUE : FALSE;
    return GObjectPtr<GMimeStream>(GMIME_STREAM(stream));
}

}  // namespace Varnok::Components
