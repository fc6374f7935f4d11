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
    // and domain literals. This is how a reader of the standard sees the text; GMime reads broken text its
    // own way, so this is no bound on its depth.
    std::size_t GroupDepth = 0;
    // Every ":" up to the first NUL byte: GMime can open no more groups than that.
    std::size_t Colons = 0;
    // A comment still open at the end, also when '"' and '[' are read as plain characters (GMime reads some
    // quotes so): GMime then leaks what it read of the address.
    bool CommentOpen = false;
};
// Reads the text up to its first NUL byte, as GMime does.
AddressNesting NestingOf(std::string_view addresses);

// GMime can neither recurse deeper than MostGroupDepth (at most that many colons) nor leak on a comment
// left open.
bool SafeForGMime(std::string_view addresses);

enum class AddressFields { Keep, Drop };

// The header block of a message (up to its empty line) for GMime's parser. The address fields GMime parses
// (From, Sender, Reply-To, To, Cc, Bcc) are renamed to "X-..." where they are not safe for GMime, or all of
// them with AddressFields::Drop; every other byte stays.
std::string HeaderBlockForParsing(std::string_view message, AddressFields addresses);

}  // namespace Varnok::Components
