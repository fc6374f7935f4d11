#include "components/AddressEntry.h"

#include <algorithm>

namespace Varnok::Components {
namespace {

constexpr auto None = std::string_view::npos;

// The entry's shape: what lies in quoted strings and domain literals (with their marks) and escaped
// characters become 'q', comments become blanks (a comment stands where white space may), tabs blanks. What
// is left gives the entry its form: "<", ">", ":", "@" and the words between them.
std::string Shape(std::string_view entry) {
    std::string shape(entry);
    std::size_t comment = 0;
    bool quoted = false;
    bool literal = false;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const char c = entry[i];
        const char inside = comment > 0 ? ' ' : 'q';
        if (c == '\\' && i + 1 < entry.size()) {
            shape[i] = shape[i + 1] = inside;
            ++i;
        } else if (comment > 0) {
            if (c == '(') ++comment;
            if (c == ')') --comment;
            shape[i] = ' ';
        } else if (quoted || literal) {
            quoted = quoted && c != '"';
            literal = literal && c != ']';
            shape[i] = 'q';
        } else if (c == '"' || c == '[') {
            quoted = c == '"';
            literal = c == '[';
            shape[i] = 'q';
        } else if (c == '(') {
            comment = 1;
            shape[i] = ' ';
        } else if (c == '\t') {
            shape[i] = ' ';
        }
    }
    return shape;
}

bool BlankFrom(std::string_view shape, std::size_t at) {
    return at >= shape.size() || shape.find_first_not_of(' ', at) == None;
}

}  // namespace

EntryReading ReadEntry(std::string_view entry) {
    entry = entry.substr(0, entry.find('\0'));
    const std::string shape = Shape(entry);
    EntryReading reading{std::string(entry)};

    if (const std::size_t open = shape.find('<'); open != None) {
        reading.Addresses = 1;
        const std::size_t close = shape.find('>', open);
        reading.TextLeftOver = close != None && !BlankFrom(shape, close + 1);
        // "Meier: Vertrieb <a@x>" means a name, not the group "Meier": quoted, the whole of it stays the
        // name, quoted parts ("Meier": Vertrieb), escapes and comments as they stand.
        const std::string_view before = std::string_view(shape).substr(0, open);
        const std::size_t colon = before.rfind(':');
        const std::string_view name = entry.substr(0, open);  // GMime trims a quoted name
        if (colon != None && !BlankFrom(before, colon + 1))
            reading.Text = "\"" + std::string(name) + "\" " + std::string(entry.substr(open));
        return reading;
    }

    reading.Addresses = static_cast<std::size_t>(std::count(shape.begin(), shape.end(), '@'));
    if (reading.Addresses == 0) {
        // Only a group's name ("Team:") may stand without an address.
        const std::size_t colon = shape.rfind(':');
        reading.TextLeftOver = colon != None && !BlankFrom(shape, colon + 1);
        return reading;
    }
    // After the last "@" its domain, one word (maybe after blanks), and nothing more.
    const std::size_t domain = shape.find_first_not_of(' ', shape.rfind('@') + 1);
    reading.TextLeftOver = domain == None || !BlankFrom(shape, shape.find(' ', domain));
    return reading;
}

}  // namespace Varnok::Components
