#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Varnok::Components {

// How a JSON text is read.
struct JsonRules {
    // Levels of arrays and objects, the outer object the first. A deeper text is refused where the limit is
    // reached, so the reader's recursion stays bounded whatever the text holds.
    int DepthLimit = 32;
    // For data cut by our own bound from a server whose words we only show: where the data ends early, the
    // members read before the end are kept (a string cut with what it held so far); a raw control byte and a
    // lone surrogate in a string are passed over; of a member named twice the first counts. Otherwise each of
    // these makes the text no JSON.
    bool Lenient = false;
};

// The top-level members of one JSON object (RFC 8259): strings with their escapes decoded to UTF-8, bytes
// beyond ASCII taken as they stand; whole numbers; nested values read and passed over.
class JsonObject {
  public:
    enum class Fault { None, NotJson, NotObject };

    explicit JsonObject(std::string_view text, const JsonRules& rules = {});

    [[nodiscard]] Fault Problem() const noexcept { return fault_; }
    // Why the text is no JSON, in German ("unerwartetes Ende"); empty where it is.
    [[nodiscard]] const std::string& Why() const noexcept { return why_; }

    // A member's string, absent where it is missing or not a string.
    [[nodiscard]] std::optional<std::string> Text(std::string_view name) const;
    // A member's number written as a whole number within 64 bits; absent otherwise.
    [[nodiscard]] std::optional<std::int64_t> Number(std::string_view name) const;

  private:
    class Reader;
    struct Member {
        enum class Kind { Other, String, Number };
        std::string Name;
        Kind Is = Kind::Other;
        std::string Text;
        std::optional<std::int64_t> Integer;
    };

    [[nodiscard]] const Member* Find(std::string_view name) const;

    std::vector<Member> members_;
    Fault fault_ = Fault::None;
    std::string why_;
};

// Members written as one JSON object, one a line, in order; what JsonObject reads back as written.
class JsonWriter {
  public:
    void Text(std::string_view name, std::string_view value);
    void Number(std::string_view name, std::int64_t value);
    [[nodiscard]] std::string Finish() const;

  private:
    void Open(std::string_view name);
    void Quote(std::string_view text);

    std::string text_;
};

}  // namespace Varnok::Components
