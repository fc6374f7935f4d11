#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Varnok::Components {

// The tests of the rules in the magic files of the shared MIME database, the files GIO sniffs content with: a
// rule holds where one of its top-level tests and, below each test that has some, one of its sub-tests do. A
// head that no rule matches gets no type from GIO's magic at all; this tells so in a few microseconds, where
// GIO compares every test at every offset of its range.
class ContentMagic {
  public:
    struct Test {
        std::size_t Offset = 0;
        std::size_t Range = 1;
        std::string Value;
        std::string Mask;             // empty: every bit counts
        std::size_t WordSize = 1;     // the value may stand in either byte order within words this long
        std::string OtherOrderValue;  // for words longer than a byte: value and mask in the other order
        std::string OtherOrderMask;
        std::vector<Test> Children;  // at least one of them must hold too, where there are any
    };

    struct Rule {
        std::string Type;         // the MIME type it gives: "text/x-matlab"
        std::vector<Test> Tests;  // the top-level ones
    };

    // From a magic file's bytes; absent where they are not such a file, or hold what this reader does not
    // know.
    static std::optional<ContentMagic> Parse(std::string_view file);
    // The magic files GIO reads (the user's and the system's data folders); absent where one of them cannot
    // be read, so nothing is taken for certain that GIO might see otherwise.
    static const std::optional<ContentMagic>& Installed();

    void Add(const ContentMagic& other);

    // Whether a rule matches the head; with textRules false, only those that give a type other than text/*.
    [[nodiscard]] bool AnyRuleMatches(std::string_view head, bool textRules) const;
    [[nodiscard]] const std::vector<Rule>& Rules() const noexcept { return rules_; }

  private:
    std::vector<Rule> rules_;
};

}  // namespace Varnok::Components
