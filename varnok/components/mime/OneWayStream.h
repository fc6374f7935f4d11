#pragma once

#include "components/mime/GMime.h"

// The operations of a GMime stream that our one-way streams (read once from the start, or only written) do
// not offer. Each answers as GMime's own streams do for what they cannot.
namespace Varnok::Components::OneWayStream {

inline ssize_t NoRead(GMimeStream*, char*, size_t) {
    return -1;
}
inline ssize_t NoWrite(GMimeStream*, const char*, size_t) {
    return -1;
}
inline int NoFlush(GMimeStream*) {
    return 0;
}
inline int NoClose(GMimeStream*) {
    return 0;
}
inline gint64 KeptPosition(GMimeStream* stream) {
    return stream->position;
}

// No seeking, no length known ahead, no substreams: what every one-way stream shares.
inline void Unseekable(GMimeStreamClass& stream) {
    stream.seek = [](GMimeStream*, gint64, GMimeSeekWhence) -> gint64 { return -1; };
    stream.length = [](GMimeStream*) -> gint64 { return -1; };
    stream.substream = [](GMimeStream*, gint64, gint64) -> GMimeStream* { return nullptr; };
}

}  // namespace Varnok::Components::OneWayStream
