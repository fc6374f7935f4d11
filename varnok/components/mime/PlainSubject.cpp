/*
 * Reads the Subject out of a raw header block line by line, without decoding. NextLine cuts off
 * one line at a time, and ReadPlainSubject joins the Subject field with its continuation lines
 * into one value. Whatever it cannot settle itself, such as a malformed line, a repeated Subject,
 * a non-ASCII byte or an encoded word, ends in an undecided result, which leaves the header to
 * GMime.
 */
#include "components/mime/PlainSubject.h"

namespace Varnok::Components {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsPlain(char c) {
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 0x7E.
    return (c >= 0x20 && c <= 0x7E) || c == '\t';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSubjectName(std::string_view name) {
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    constexpr std::string_view Subject = "subject";
    if (name.size() != Subject.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (Lower(name[i]) != Subject[i]) return false;
    }
    return true;
}

// A field name: visible ASCII, maybe blanks before the colon.
bool IsFieldName(std::string_view name) {
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    if (name.empty()) return false;
    for (const char c : name) {
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

// The next line without its end; false at the end of the header.
bool NextLine(std::string_view& rest, std::string_view& line) {
    if (rest.empty()) return false;
    const std::size_t end = rest.find('\n');
    // Without a line feed, end is npos and the line is all that remains.
    line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return !line.empty();
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

PlainSubject NeedsGMime() {
    return {};
}

}  // namespace

PlainSubject ReadPlainSubject(std::string_view header) {
    bool sawField = false;
    bool inSubject = false;
    std::optional<std::string> value;
    std::string_view line;
    while (NextLine(header, line)) {
        // A carriage return or a zero byte inside a line is read differently by different parsers.
        if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) return NeedsGMime();
        if (IsBlank(line.front())) {
            if (!sawField) return NeedsGMime();  // a continuation of nothing
            // inSubject is set only where value gets filled, so value is present here. The leading
            // blank stays: "Subject: a" followed by " b" gives " a b", trimmed at the end to "a
            // b".
            if (inSubject) value->append(line);
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsFieldName(line.substr(0, colon))) return NeedsGMime();
        sawField = true;
        inSubject = IsSubjectName(line.substr(0, colon));
        if (!inSubject) continue;
        if (value) return NeedsGMime();  // a second Subject field
        value.emplace(line.substr(colon + 1));
    }
    // No Subject field is a decided answer, distinct from an empty Subject, which gives an empty
    // string.
    if (!value) return {true, std::nullopt};
    for (const char c : *value) {
        if (!IsPlain(c)) return NeedsGMime();
    }
    if (value->find("=?") != std::string::npos) return NeedsGMime();
    return {true, Trimmed(*value)};
}

}  // namespace Varnok::Components
