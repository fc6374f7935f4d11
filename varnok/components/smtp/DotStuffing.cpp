/*
 * Joins the pieces from Pieces onto the caller's string, keeping its contents.
 */
#include "components/smtp/DotStuffing.h"

namespace Varnok::Components {

void DotStuffer::Stuff(std::string_view in, std::string& out) {
    Pieces(in, [&out](std::string_view piece) { out.append(piece); });
}

}  // namespace Varnok::Components
