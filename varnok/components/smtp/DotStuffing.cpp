#include "components/smtp/DotStuffing.h"

namespace Varnok::Components {

void DotStuffer::Stuff(std::string_view in, std::string& out) {
    Pieces(in, [&out](std::string_view piece) { out.append(piece); });
}

void DotStuffer::Finish(std::string& out) {
    for (; heldCrs_ > 0; --heldCrs_) out += "\r\n";
}

}  // namespace Varnok::Components
