/*
 * Defines a GMime object type that holds no content, only a maker and an index. When GMime writes
 * the message and reaches such an object, WritePending has the maker write the part with that
 * index to the same stream.
 */
#include "components/mime/PendingPart.h"

namespace Varnok::Components {
namespace {

struct VarnokPendingPart {
    GMimeObject parent;
    FilePartMaker* maker;  // outlives the writing
    std::size_t index;
};

struct VarnokPendingPartClass {
    GMimeObjectClass parent_class;
};

G_DEFINE_TYPE(VarnokPendingPart, varnok_pending_part, GMIME_TYPE_OBJECT)

ssize_t WritePending(GMimeObject* object, GMimeFormatOptions* options, gboolean, GMimeStream* stream) {
    const auto& pending = *reinterpret_cast<VarnokPendingPart*>(object);
    return pending.maker->Write(pending.index, options, stream);
}

void varnok_pending_part_class_init(VarnokPendingPartClass* type) {
    GMIME_OBJECT_CLASS(type)->write_to_stream = WritePending;
}

void varnok_pending_part_init(VarnokPendingPart* part) {
    // GObject runs this without arguments, so NewPendingPart sets the real values right after
    // creation; the pointer is borrowed and not freed with the part.
    part->maker = nullptr;
    part->index = 0;
}

}  // namespace

GObjectPtr<GMimeObject> NewPendingPart(FilePartMaker& maker, std::size_t index) {
    GObjectPtr<GMimeObject> part(GMIME_OBJECT(g_object_new(varnok_pending_part_get_type(), nullptr)));
    auto& pending = *reinterpret_cast<VarnokPendingPart*>(part.get());
    pending.maker = &maker;
    pending.index = index;
    return part;
}

}  // namespace Varnok::Components
