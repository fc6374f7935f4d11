#include "components/mime/AddressHeaders.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Varnok::Components {
namespace {

constexpr std::array<std::string_view, 6> ParsedFields = {"from", "sender", "reply-to", "to", "cc", "bcc"};

bool IsParsedField(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return std::any_of(ParsedFields.begin(), ParsedFields.end(), [&](std::string_view field) {
        return field.size() == name.size() &&
               std::equal(field.begin(), field.end(), name.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    });
}

// The first empty line ends the header block; without one the whole text is header.
std::string_view HeaderBlock(std::string_view message) {
    for (std::size_t at = 0; (at = message.find('\n', at)) != std::string_view::npos; ++at) {
        const std::size_t next = at + 1;
        if (next < message.size() && message[next] == '\n') return message.substr(0, next + 1);
        if (next + 1 < message.size() && message[next] == '\r' && message[next + 1] == '\n')
            return message.substr(0, next + 2);
    }
    return message;
}

// One field: its first line and the continuation lines that start with a blank.
std::size_t FieldEnd(std::string_view block, std::size_t start) {
    std::size_t at = start;
    while (true) {
        const std::size_t lineEnd = block.find('\n', at);
        if (lineEnd == std::string_view::npos) return block.size();
        at = lineEnd + 1;
        if (at >= block.size() || (block[at] != ' ' && block[at] != '\t')) return at;
    }
}

// A comment still open at the end when '"' and '[' are read as plain characters: GMime reads a quote that
// never closes that way, and some that do.
bool CommentOpenIgnoringQuotes(std::string_view addresses) {
    std::size_t comment = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const char c = addresses[i];
        if (comment > 0 && c == '\\') {
            ++i;
        } else if (c == '(') {
            ++comment;
        } else if (c == ')' && comment > 0) {
            --comment;
        }
    }
    return comment > 0;
}

}  // namespace

AddressNesting NestingOf(std::string_view addresses) {
    // GMime reads the text as a C string: up to its first NUL byte.
    addresses = addresses.substr(0, addresses.find('\0'));
    std::size_t depth = 0;
    std::size_t deepest = 0;
    std::size_t comment = 0;
    bool quoted = false;
    bool angle = false;
    bool literal = false;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const char c = addresses[i];
        if (c == '\\' && (quoted || comment > 0 || literal)) {
            ++i;
        } else if (quoted) {
            quoted = c != '"';
        } else if (comment > 0) {
            if (c == '(') ++comment;
            if (c == ')') --comment;
        } else if (literal) {
            literal = c != ']';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            comment = 1;
        } else if (c == '[') {
            literal = true;
        } else if (c == '<') {
            angle = true;
        } else if (c == '>') {
            angle = false;
        } else if (!angle && c == ':') {
            deepest = std::max(deepest, ++depth);
        } else if (!angle && c == ';' && depth > 0) {
            --depth;
        }
    }
    const auto colons = static_cast<std::size_t>(std::count(addresses.begin(), addresses.end(), ':'));
    return {deepest, colons, comment > 0 || CommentOpenIgnoringQuotes(addresses)};
}

bool SafeForGMime(std::string_view addresses) {
    const AddressNesting nesting = NestingOf(addresses);
    return nesting.Colons <= MostGroupDepth && !nesting.CommentOpen;
}

std::string HeaderBlockForParsing(std::string_view message, AddressFields addresses) {
    const std::string_view block = HeaderBlock(message);
    std::string out;
    out.reserve(block.size() + 2);
    for (std::size_t start = 0; start < block.size();) {
        const std::size_t end = FieldEnd(block, start);
        const std::string_view field = block.substr(start, end - start);
        const std::size_t colon = field.find(':');
        if (colon != std::string_view::npos && field.front() != ' ' && field.front() != '\t' &&
            IsParsedField(field.substr(0, colon)) &&
            (addresses == AddressFields::Drop || !SafeForGMime(field.substr(colon + 1)))) {
            out += "X-";
        }
        out += field;
        start = end;
    }
    // A block cut short by the end of the text still ends as a header block.
    if (!block.ends_with("\n\n") && !block.ends_with("\n\r\n"))
        out += block.ends_with('\n') ? "\r\n" : "\r\n\r\n";
    return out;
}

}  // namespace Varnok::Components
