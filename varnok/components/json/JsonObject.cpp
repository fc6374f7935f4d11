#include "components/json/JsonObject.h"

#include <array>
#include <charconv>
#include <utility>

namespace Varnok::Components {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// One pass over the text, by recursive descent; each container one level deeper, refused at the limit.
class JsonObject::Reader {
  public:
    Reader(std::string_view text, const JsonRules& rules, JsonObject& into)
        : text_(text), rules_(rules), into_(into) {}

    void Read() {
        SkipSpace();
        if (at_ == text_.size()) {
            Fail("kein Inhalt");
            return;
        }
        const bool object = text_[at_] == '{';
        if (!Value(1, nullptr)) return;
        SkipSpace();
        if (at_ != text_.size()) {
            Fail("weiterer Text nach dem Ende bei Byte " + Place());
        } else if (!object) {
            into_.fault_ = Fault::NotObject;
        }
    }

    [[nodiscard]] bool Cut() const noexcept { return cut_; }

  private:
    using Member = JsonObject::Member;

    bool Fail(const std::string& why) {
        if (into_.fault_ == Fault::None) {
            into_.fault_ = Fault::NotJson;
            into_.why_ = why;
        }
        return false;
    }

    [[nodiscard]] std::string Place() const { return std::to_string(at_ + 1); }

    bool Unexpected() {
        const char c = text_[at_];
        const bool shown = c > 0x20 && c < 0x7F;
        return Fail("unerwartetes Zeichen " + (shown ? "\"" + std::string(1, c) + "\" " : std::string()) +
                    "bei Byte " + Place());
    }

    // Whether the data has ended; it may have been cut anywhere.
    bool Ended() {
        if (at_ < text_.size()) return false;
        cut_ = true;
        Fail("unerwartetes Ende");
        return true;
    }

    void SkipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }

    // After white space, the character that must come next.
    bool Take(char c) {
        SkipSpace();
        if (Ended()) return false;
        if (text_[at_] != c) return Unexpected();
        ++at_;
        return true;
    }

    bool Value(int level, Member* member) {
        SkipSpace();
        if (Ended()) return false;
        const char c = text_[at_];
        if (c == '"') {
            std::string text;
            const bool whole = String(text);
            if (member != nullptr) {
                member->Is = Member::Kind::String;
                member->Text = std::move(text);
            }
            return whole;
        }
        if (c == '{' || c == '[') {
            if (level > rules_.DepthLimit)
                return Fail("mehr als " + std::to_string(rules_.DepthLimit) + " Ebenen verschachtelt");
            return c == '{' ? Object(level) : Array(level);
        }
        if (c == '-' || IsDigit(c)) return NumberValue(member);
        return Literal();
    }

    // An object; the members of the outermost one are kept.
    bool Object(int level) {
        ++at_;
        SkipSpace();
        if (Ended()) return false;
        if (text_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (Ended()) return false;
            if (text_[at_] != '"') return Unexpected();
            const std::size_t named = at_;
            Member member;
            if (!String(member.Name) || !Take(':')) return false;
            const bool whole = Value(level + 1, level == 1 ? &member : nullptr);
            // Where the data ends early a string keeps what it held; a number that runs to the end may have
            // lost digits.
            const bool read = whole ? !(member.Is == Member::Kind::Number && at_ == text_.size())
                                    : cut_ && member.Is == Member::Kind::String;
            if (level == 1 && read && !Keep(std::move(member), named)) return false;
            if (!whole) return false;
            SkipSpace();
            if (Ended()) return false;
            if (text_[at_] == '}') {
                ++at_;
                return true;
            }
            if (text_[at_] != ',') return Unexpected();
            ++at_;
        }
    }

    bool Keep(Member&& member, std::size_t named) {
        if (into_.Find(member.Name) == nullptr) {
            into_.members_.push_back(std::move(member));
        } else if (!rules_.Lenient) {
            // Two readers could take either one: which one was meant is not ours to guess.
            return Fail("ein Mitglied steht zweimal im Objekt (bei Byte " + std::to_string(named + 1) + ")");
        }
        return true;
    }

    bool Array(int level) {
        ++at_;
        SkipSpace();
        if (Ended()) return false;
        if (text_[at_] == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            if (!Value(level + 1, nullptr)) return false;
            SkipSpace();
            if (Ended()) return false;
            if (text_[at_] == ']') {
                ++at_;
                return true;
            }
            if (text_[at_] != ',') return Unexpected();
            ++at_;
        }
    }

    // A string at `at_`, its escapes decoded; a cut one keeps what was read in `out`.
    bool String(std::string& out) {
        ++at_;
        for (;;) {
            if (Ended()) return false;
            const auto byte = static_cast<unsigned char>(text_[at_]);
            if (byte == '"') {
                ++at_;
                return true;
            }
            if (byte == '\\') {
                if (!Escape(out)) return false;
                continue;
            }
            if (byte < 0x20 && !rules_.Lenient)
                return Fail("Steuerzeichen in einer Zeichenkette bei Byte " + Place());
            if (byte >= 0x20) out += static_cast<char>(byte);
            ++at_;
        }
    }

    bool Escape(std::string& out) {
        const std::size_t from = at_++;
        if (Ended()) return false;
        const char e = text_[at_++];
        switch (e) {
            case '"':
            case '\\':
            case '/': out += e; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': return Unicode(out, from);
            default: return Fail("ungültige Escape-Sequenz bei Byte " + std::to_string(from + 1));
        }
    }

    // The four hex digits after "\u".
    std::optional<unsigned> Hex(std::size_t from) {
        if (text_.size() - at_ < 4) {
            at_ = text_.size();
            Ended();
            return std::nullopt;
        }
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            const int digit = IsDigit(h)             ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                Fail("ungültige Escape-Sequenz bei Byte " + std::to_string(from + 1));
                return std::nullopt;
            }
            code = code * 16 + static_cast<unsigned>(digit);
        }
        return code;
    }

    // "\uXXXX", a character beyond the first plane as a pair of surrogates.
    bool Unicode(std::string& out, std::size_t from) {
        const auto code = Hex(from);
        if (!code) return false;
        const bool high = *code >= 0xD800 && *code < 0xDC00;
        if (high && text_.substr(at_, 2) == "\\u") {
            const std::size_t second = at_;
            at_ += 2;
            const auto low = Hex(second);
            if (!low) return false;
            if (*low >= 0xDC00 && *low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
                return true;
            }
            at_ = second;  // no low half: the next escape is read on its own
        } else if (high && text_.substr(at_) == "\\") {
            at_ = text_.size();
        }
        if (high && Ended()) return false;
        if (*code >= 0xD800 && *code < 0xE000) {
            return rules_.Lenient || Fail("ein einzelnes Surrogat bei Byte " + std::to_string(from + 1));
        }
        AppendUtf8(out, *code);
        return true;
    }

    bool Digits() {
        const std::size_t from = at_;
        while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
        if (at_ > from) return true;
        if (!Ended()) Unexpected();
        return false;
    }

    bool NumberValue(Member* member) {
        const std::size_t from = at_;
        if (text_[at_] == '-') ++at_;
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!Digits()) {
            return false;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!Digits()) return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!Digits()) return false;
        }
        if (member != nullptr) {
            member->Is = Member::Kind::Number;
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(text_.data() + from, text_.data() + at_, value);
            // A fraction or an exponent stops the whole number short of the end.
            if (error == std::errc() && end == text_.data() + at_) member->Integer = value;
        }
        return true;
    }

    bool Literal() {
        const std::string_view rest = text_.substr(at_);
        for (const std::string_view word : {"true", "false", "null"}) {
            if (rest.starts_with(word)) {
                at_ += word.size();
                return true;
            }
            if (word.starts_with(rest)) {
                at_ = text_.size();
                Ended();
                return false;
            }
        }
        return Unexpected();
    }

    std::string_view text_;
    const JsonRules& rules_;
    JsonObject& into_;
    std::size_t at_ = 0;
    bool cut_ = false;
};

JsonObject::JsonObject(std::string_view text, const JsonRules& rules) {
    Reader reader(text, rules, *this);
    reader.Read();
    if (fault_ != Fault::None && !(rules.Lenient && reader.Cut())) members_.clear();
}

const JsonObject::Member* JsonObject::Find(std::string_view name) const {
    for (const auto& member : members_)
        if (member.Name == name) return &member;
    return nullptr;
}

std::optional<std::string> JsonObject::Text(std::string_view name) const {
    const Member* member = Find(name);
    if (member == nullptr || member->Is != Member::Kind::String) return std::nullopt;
    return member->Text;
}

std::optional<std::int64_t> JsonObject::Number(std::string_view name) const {
    const Member* member = Find(name);
    return member != nullptr ? member->Integer : std::nullopt;
}

void JsonWriter::Text(std::string_view name, std::string_view value) {
    Open(name);
    Quote(value);
}

void JsonWriter::Number(std::string_view name, std::int64_t value) {
    Open(name);
    text_ += std::to_string(value);
}

std::string JsonWriter::Finish() const {
    return text_.empty() ? "{}\n" : text_ + "\n}\n";
}

void JsonWriter::Open(std::string_view name) {
    text_ += text_.empty() ? "{\n  " : ",\n  ";
    Quote(name);
    text_ += ": ";
}

void JsonWriter::Quote(std::string_view text) {
    static constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    text_ += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += c;
        } else if (c == '\n') {
            text_ += "\\n";
        } else if (c == '\t') {
            text_ += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            text_ += "\\u00";
            text_ += hex.at(byte >> 4U);
            text_ += hex.at(byte & 0xFU);
        } else {
            text_ += c;
        }
    }
    text_ += '"';
}

}  // namespace Varnok::Components
