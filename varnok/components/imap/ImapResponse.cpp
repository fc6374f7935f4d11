#include "components/imap/ImapResponse.h"

#include <charconv>
#include <cstddef>

namespace Varnok::Components {
namespace {

// Value and List call each other once per level of parentheses, so this bounds the stack whatever
// a server nests; a deeper value rejects the response.
constexpr std::size_t MostNesting = 64;

// Reads the tokens of one FETCH item list from the joined text.
class FetchReader {
  public:
    explicit FetchReader(const ImapResponse& response) : response_(response), text_(response.Text) {}

    std::optional<ImapFetch> Read() {
        if (!Skip("* ")) return std::nullopt;
        while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
        if (!Skip(" ") || !SkipWord("FETCH") || !Skip(" (")) return std::nullopt;
        ImapFetch fetch;
        for (;;) {
            SkipBlanks();
            if (at_ >= text_.size()) return std::nullopt;
            if (text_[at_] == ')') return fetch;
            const std::string name = Name();
            if (name.empty()) return std::nullopt;
            SkipBlanks();
            std::optional<std::string> value = Value(0);
            if (!value) return std::nullopt;
            if (name == "UID") {
                fetch.Uid = *value;
            } else if (name == "RFC822.SIZE") {
                std::int64_t size = 0;
                const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), size);
                if (error == std::errc() && end == value->data() + value->size()) fetch.Size = size;
            } else if (name.rfind("BODY[", 0) == 0) {
                fetch.Section = name.substr(5, name.find(']') - 5);
                fetch.Body = std::move(value);
            }
        }
    }

  private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

    bool Skip(std::string_view expected) {
        if (text_.substr(at_, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }

    // Only the text is folded to capitals, so word must be given in capitals.
    bool SkipWord(std::string_view word) {
        if (text_.size() - at_ < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (Upper(text_[at_ + i]) != word[i]) return false;
        }
        at_ += word.size();
        return true;
    }

    void SkipBlanks() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }

    // An item name in capitals, a section in brackets ("BODY[HEADER.FIELDS (SUBJECT)]") and a partial
    // ("<0>") included.
    std::string Name() {
        std::string name;
        while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '(' && text_[at_] != ')') {
            const char c = text_[at_++];
            name += Upper(c);
            if (c == '[') {
                while (at_ < text_.size() && text_[at_] != ']') name += Upper(text_[at_++]);
                if (at_ >= text_.size()) return {};
                name += text_[at_++];
            }
        }
        return name;
    }

    std::optional<std::string> Value(std::size_t depth) {
        if (at_ >= text_.size() || depth > MostNesting) return std::nullopt;
        const char c = text_[at_];
        if (c == '(') return List(depth);
        if (c == '"') return Quoted();
        if (c == '{') return Literal();
        std::string atom;
        while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != ')' && text_[at_] != '(')
            atom += text_[at_++];
        if (atom.empty()) return std::nullopt;
        // NIL is an empty value, not nullopt, which would reject the whole response.
        if (atom == "NIL" || atom == "nil") return std::string();
        return atom;
    }

    // A list is passed over; what it holds counts only for the literals it uses up.
    std::optional<std::string> List(std::size_t depth) {
        ++at_;
        for (;;) {
            SkipBlanks();
            if (at_ >= text_.size()) return std::nullopt;
            if (text_[at_] == ')') {
                ++at_;
                return std::string();
            }
            // Skipping to the closing parenthesis instead would leave literal_ behind: in
            // "ENVELOPE ({5} NIL) BODY[] {9}" the body would then get the envelope's literal.
            if (!Value(depth + 1)) return std::nullopt;
        }
    }

    std::optional<std::string> Quoted() {
        std::string value;
        for (++at_; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return value;
            }
            // The escaped character is taken as it stands, so \" does not end the string.
            if (c == '\\' && at_ + 1 < text_.size()) ++at_;
            value += text_[at_];
        }
        return std::nullopt;
    }

    std::optional<std::string> Literal() {
        const std::size_t close = text_.find('}', at_);
        // Markers and literals are matched by order alone; the number in the braces is not
        // compared. A marker without a stored literal fails the parse.
        if (close == std::string_view::npos || literal_ >= response_.Literals.size()) return std::nullopt;
        at_ = close + 1;
        return response_.Literals[literal_++];
    }

    // The reader refers to the caller's response, which must outlive it.
    const ImapResponse& response_;
    std::string_view text_;
    // Stays at or below text_.size(); substr in Skip and the subtraction in SkipWord rely on that.
    std::size_t at_ = 0;
    std::size_t literal_ = 0;
};

}  // namespace

std::optional<ImapFetch> ParseImapFetch(const ImapResponse& response) {
    return FetchReader(response).Read();
}

std::optional<std::uint32_t> ParseImapUidValidity(std::string_view text) {
    constexpr std::string_view prefix = "* OK [UIDVALIDITY ";
    if (text.size() < prefix.size()) return std::nullopt;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != prefix[i]) return std::nullopt;
    }
    const char* first = text.data() + prefix.size();
    const char* last = text.data() + text.size();
    std::uint32_t validity = 0;
    const auto [end, error] = std::from_chars(first, last, validity);
    // A number beyond 32 bits sets error. The end == last test must come before *end, which would
    // otherwise read past the text.
    if (error != std::errc() || end == first || end == last || *end != ']') return std::nullopt;
    return validity;
}

std::optional<std::size_t> AnnouncedLiteral(std::string_view line) {
    if (line.empty() || line.back() != '}') return std::nullopt;
    const std::size_t open = line.rfind('{');
    // At least one digit must fit between the braces: "{}" gives 2 > 1 and is refused, "{7}" gives
    // 2 > 2 and passes.
    if (open == std::string_view::npos || open + 2 > line.size() - 1) return std::nullopt;
    std::size_t size = 0;
    const char* first = line.data() + open + 1;
    const char* last = line.data() + line.size() - 1;
    const auto [end, error] = std::from_chars(first, last, size);
    // Everything between the braces must be digits, so "{12+}" announces nothing, nor does a size
    // that overflows.
    if (error != std::errc() || end != last) return std::nullopt;
    return size;
}

}  // namespace Varnok::Components
