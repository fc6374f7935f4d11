#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace VarnokCli {

// One "--name" of a command. A command lists its options in a table; parsing, the help text and the shell
// completion all follow from it.
struct Option {
    std::string_view name;   // given as --name
    std::string_view value;  // shown as the value ("HOST", "FILE", "pop3|imap4|ews"); empty for a switch
    std::string_view help;
    std::string_view fallback = {};  // what holds when it is not given, shown as "default: ..."
    bool required = false;
    bool repeatable = false;     // every occurrence is kept; otherwise a second one is refused
    bool standardInput = false;  // "-" reads standard input
};

// The command line was wrong: one line, then a pointer to the help.
class UsageError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// A file or value named on the command line does not do: one line, nothing was contacted.
class InputError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// The options given to one command, checked against its table.
class Arguments {
  public:
    // Throws UsageError for an unknown option, a missing value or required option, a repeated option that
    // takes one value, or more than one option reading standard input.
    Arguments(std::span<const Option> table, std::span<const std::string> words);

    [[nodiscard]] bool Has(std::string_view name) const;
    [[nodiscard]] bool Flag(std::string_view name) const { return Has(name); }
    [[nodiscard]] std::optional<std::string> Value(std::string_view name) const;
    [[nodiscard]] std::vector<std::string> Values(std::string_view name) const;
    // A whole number in [min, max], or fallback when the option is not given.
    [[nodiscard]] std::int32_t Integer(std::string_view name, std::int32_t fallback, std::int32_t min,
                                       std::int32_t max) const;

  private:
    std::map<std::string, std::vector<std::string>, std::less<>> given_;
};

// True when --help or -h stands among the words as an option (not as another option's value).
bool AsksForHelp(std::span<const Option> table, std::span<const std::string> words);

// Text from the command line made safe for one line of output: control characters become "?".
std::string OneLineShown(std::string_view text);

}  // namespace VarnokCli
