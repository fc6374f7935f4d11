/*
 * Parses a command's words against its option table and answers lookups on the result. The
 * Arguments constructor does all checks of form in one pass over the words, then looks for missing
 * required options; number ranges are checked later, when Integer is called. AsksForHelp walks the
 * same words separately and has to skip option values by the same rule as the constructor. Find,
 * Suggestion and Unknown serve both the lookup and the error text for a mistyped name.
 */
#include "Options.h"

#include <algorithm>
#include <charconv>

namespace VarnokCli {
namespace {

const Option* Find(std::span<const Option> table, std::string_view name) {
    const auto it =
        std::find_if(table.begin(), table.end(), [name](const Option& o) { return o.name == name; });
    return it == table.end() ? nullptr : &*it;
}

// Counts the insertions, deletions and substitutions that turn a into b, keeping a single row of
// the usual table. "sever" to "server" costs 1, for the inserted "r".
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j - 1, which the single row has already overwritten by
        // the time it is needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The option a typo most likely meant: one that starts like it, else one a few edits away.
std::optional<std::string_view> Suggestion(std::span<const Option> table, std::string_view name) {
    std::optional<std::string_view> best;
    // A third of the letters may be wrong: "--sever" meant --server, "-v" meant nothing.
    std::size_t bestDistance = name.size() / 3 + 1;
    // A candidate must lie strictly below the limit. "sever" has 5 letters, so the limit is 5 / 3
    // + 1 = 2 and "server" at distance 1 is taken; "v" has limit 1, so only an exact match would
    // do.
    for (const Option& option : table) {
        // A shared beginning wins at once, in table order, over any smaller distance further on:
        // "pass" finds "password-file". Under three letters a prefix says too little.
        if (name.size() >= 3 && (option.name.starts_with(name) || name.starts_with(option.name)))
            return option.name;
        if (const std::size_t d = EditDistance(name, option.name); d < bestDistance) {
            bestDistance = d;
            best = option.name;
        }
    }
    return best;
}

// The word must start with "-", since one or two characters are cut off. A single dash is looked
// up too, so "-port" is answered with "--port".
std::string Unknown(std::span<const Option> table, std::string_view word) {
    std::string text = "unbekannte Option " + OneLineShown(word);
    const std::string_view name = word.starts_with("--") ? word.substr(2) : word.substr(1);
    if (auto meant = Suggestion(table, name)) text += " (gemeint: --" + std::string(*meant) + "?)";
    return text;
}

// "--" alone, "-" and "-5" do not count as options, so they can follow an option as its value.
bool LooksLikeOption(std::string_view word) {
    return word.size() > 2 && word.starts_with("--");
}

}  // namespace

Arguments::Arguments(std::span<const Option> table, std::span<const std::string> words) {
    const Option* readsInput = nullptr;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!word.starts_with("-") || word == "-")
            throw UsageError("unerwartetes Argument " + OneLineShown(word));
        if (!word.starts_with("--")) throw UsageError(Unknown(table, word));
        // "--name=value": the name ends at the first "="; a value is never shown back (it may be a secret).
        const auto equals = word.find('=');
        // For "--port=25" the "=" is at 6, so 6 - 2 = 4 characters give "port". Later "=" signs
        // belong to the value.
        const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const Option* option = Find(table, name);
        if (option == nullptr) throw UsageError(Unknown(table, "--" + name));
        // This creates the entry, but each path from here either adds an element or throws, so a
        // finished object holds no empty list.
        std::vector<std::string>& values = given_[name];
        if (!values.empty() && !option->repeatable) throw UsageError("--" + name + " ist mehrfach angegeben");
        if (option->value.empty()) {
            if (equals != std::string::npos) throw UsageError("--" + name + " nimmt keinen Wert");
            // A switch stores one empty string, which is what makes Has and Flag true for it.
            values.emplace_back();
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else {
            // A following option is a forgotten value; a value that starts with "--" is given as
            // --name=value.
            if (i + 1 >= words.size() || LooksLikeOption(words[i + 1]))
                throw UsageError("--" + name + " braucht einen Wert (" + std::string(option->value) + ")");
            value = words[++i];
        }
        // Standard input can be consumed only once, so a second "-" is refused, also for the same
        // option repeated. For options without standardInput, "-" is ordinary text.
        if (value == "-" && option->standardInput) {
            if (readsInput != nullptr)
                throw UsageError("nur eine Option kann die Standardeingabe lesen: --" +
                                 std::string(readsInput->name) + " und --" + name);
            readsInput = option;
        }
        values.push_back(std::move(value));
    }
    // Done last, so a mistyped option is reported as unknown before its correct name is reported
    // as missing. An empty value, as in "--server=", counts as given.
    for (const Option& option : table) {
        if (option.required && !Has(option.name))
            throw UsageError("--" + std::string(option.name) + " fehlt");
    }
}

bool Arguments::Has(std::string_view name) const {
    const auto it = given_.find(name);
    return it != given_.end() && !it->second.empty();
}

// Absent and empty differ here: "--subject=" returns an empty string. For a repeatable option this
// is the last value; Values returns all in the order given.
std::optional<std::string> Arguments::Value(std::string_view name) const {
    const auto it = given_.find(name);
    if (it == given_.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
}

std::vector<std::string> Arguments::Values(std::string_view name) const {
    const auto it = given_.find(name);
    return it == given_.end() ? std::vector<std::string>{} : it->second;
}

std::int32_t Arguments::Integer(std::string_view name, std::int32_t fallback, std::int32_t min,
                                std::int32_t max) const {
    const auto value = Value(name);
    if (!value) return fallback;
    std::int64_t number = 0;
    const char* end = value->data() + value->size();
    const auto [stop, error] = std::from_chars(value->data(), end, number);
    // from_chars skips no blanks and accepts no "+", and stop != end refuses trailing text such as
    // "25x". Parsing in 64 bits lets a number like 3000000000 reach the range check. The fallback
    // is returned without that check.
    if (error != std::errc() || stop != end || number < min || number > max) {
        throw UsageError("--" + std::string(name) + " erwartet eine ganze Zahl von " + std::to_string(min) +
                         " bis " + std::to_string(max) + ", nicht " + OneLineShown(*value));
    }
    return static_cast<std::int32_t>(number);
}

// Must run before the constructor, which would refuse "--help" as unknown. In "--subject -h" the
// "-h" is skipped as a value.
bool AsksForHelp(std::span<const Option> table, std::span<const std::string> words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") return true;
        // Skip the value of "--name value", so "--subject --help" is not read as a request for help...
        if (word.starts_with("--") && word.find('=') == std::string::npos) {
            const Option* option = Find(table, std::string_view(word).substr(2));
            // ...unless it is a forgotten value, which the parser refuses anyway.
            if (option != nullptr && !option->value.empty() && i + 1 < words.size() &&
                !LooksLikeOption(words[i + 1]))
                ++i;
        }
    }
    return false;
}

std::string OneLineShown(std::string_view text) {
    std::string shown(text.substr(0, 200));
    for (char& c : shown) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // UTF-8 letters would turn into "?".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    if (text.size() > 200) shown += "...";
    return shown;
}

}  // namespace VarnokCli
