#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Varnok::Components {

// GMime reads a group inside a group ("a: b: c: x@y") by recursion, one level per group, so a list of nested
// groups as deep as it is long exhausts the stack. No real address list nests at all.
inline constexpr std::size_t MostGroupDepth = 32;

struct AddressNesting {
    // How deep groups nest: ":" opens one, ";" closes one, outside quoted strings, comments, angle brackets
    // and domain literals.
    std::size_t GroupDepth = 0;
    // A comment still open at the end: GMime then leaks what it read of the address.
    bool CommentOpen = false;
};
AddressNesting NestingOf(std::string_view addresses);

// Neither nested too deep nor with a comment left open.
bool SafeForGMime(std::string_view addresses);

enum class AddressFields { Keep, Drop };

// The header block of a message (up to its empty line) for GMime's parser. The address fields GMime parses
// (From, Sender, Reply-To, To, Cc, Bcc) are renamed to "X-..." where they are not safe for GMime, or all of
// them with AddressFields::Drop; every other byte stays.
std::string HeaderBlockForParsing(std::string_view message, AddressFields addresses);

}  // namespace Varnok::Components
