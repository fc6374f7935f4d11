#include "components/smtp/DotStuffing.h"

namespace Varnok::Components {

void DotStuffer::Stuff(std::string_view in, std::string& out) {
    Pieces(in, [&out](std::string_view piece) { out.append(piece); });
}

void DotStuffer::Finish(std::string& out) {
    if (!crEnded_) return;
    crEnded_ = false;
    out += '\n';
}

}  // namespace Varnok::Components
