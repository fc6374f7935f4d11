/*
 * Puts one entry together from place, optional marks and body, working from its arguments alone,
 * so nothing here needs a lock. ObjectEntry and TextEntry both begin with Location and end with
 * Body. Body cuts the text through Shortened first and rewrites line ends and control bytes
 * afterwards, so the limit applies to the raw text and an escaped body can come out longer than
 * MaxTextBytes.
 */
#include "TraceEntry.h"

namespace Tolv::Entry {
namespace {

constexpr std::string_view ContinuationIndent = "\n    ";

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// Moves a cut point back so that no UTF-8 sequence is split.
std::size_t CharacterBoundary(std::string_view text, std::size_t at) {
    while (at > 0 && at < text.size() && IsUtf8Continuation(text[at])) --at;
    return at;
}

std::string Shortened(std::string_view text) {
    if (text.size() <= MaxTextBytes) return std::string(text);
    const std::size_t headEnd = CharacterBoundary(text, MaxTextBytes * 3 / 4);
    // Both cuts step back to the start of a character. For 70000 ASCII bytes the head is 49152
    // bytes and the tail starts at 53616, so 4464 bytes are reported as left out.
    std::size_t tailStart = CharacterBoundary(text, text.size() - MaxTextBytes / 4);
    if (tailStart < headEnd) tailStart = headEnd;
    return std::string(text.substr(0, headEnd)) + "\n[... " + std::to_string(tailStart - headEnd) +
           " Bytes ausgelassen ...]\n" + std::string(text.substr(tailStart));
}

// Takes an unsigned char so that the shift gives an index from 0 to 15; 0x1B becomes \x1b.
void AppendEscaped(std::string& out, unsigned char c) {
    static constexpr std::string_view hex = "0123456789abcdef";
    out += "\\x";
    out += hex[c >> 4U];
    out += hex[c & 0x0FU];
}

}  // namespace

std::string Location(std::string_view sourceFile, std::int32_t line, std::string_view operation) {
    const auto slash = sourceFile.find_last_of("/\\");
    const auto name = slash == std::string_view::npos ? sourceFile : sourceFile.substr(slash + 1);
    return std::string(name) + ":" + std::to_string(line) + " " + std::string(operation);
}

std::string Body(std::string_view text) {
    const std::string shortened = Shortened(text);
    // A view into shortened, which therefore has to live until the loop is done.
    std::string_view rest(shortened);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
    std::string out;
    out.reserve(rest.size() + rest.size() / 16);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const auto c = static_cast<unsigned char>(rest[i]);
        if (c == '\r') {
            // A CR LF pair counts as one line break; a CR alone is a break as well.
            if (i + 1 < rest.size() && rest[i + 1] == '\n') ++i;
            out += ContinuationIndent;
        } else if (c == '\n') {
            out += ContinuationIndent;
        } else if ((c < 0x20U && c != '\t') || c == 0x7FU) {
            AppendEscaped(out, c);
        } else {
            // Bytes from 0x80 up come through here unchanged, which keeps UTF-8 text readable.
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string ObjectEntry(std::string_view rendered, bool flag1, bool flag2, bool flag3, std::int32_t level,
                        std::int32_t line, std::string_view sourceFile, std::string_view operation) {
    std::string marks;
    auto mark = [&marks](std::string_view word) {
        if (!marks.empty()) marks += ", ";
        marks += word;
    };
    if (flag1) mark(InputMark);
    if (flag2) mark(ResultMark);
    if (flag3) mark(FailureMark);
    // Negative levels are marked too. A failed result at level 2 gives "[Ergebnis, Fehler, Stufe
    // 2]".
    if (level != 0) mark(std::string(LevelMark) + " " + std::to_string(level));
    std::string entry = Location(sourceFile, line, operation);
    if (!marks.empty()) entry += " [" + marks + "]";
    return entry + ": " + Body(rendered);
}

std::string TextEntry(std::string_view text, std::int32_t line, std::string_view sourceFile,
                      std::string_view operation) {
    return Location(sourceFile, line, operation) + ": " + Body(text);
}

}  // namespace Tolv::Entry
