/*
 * Builds the help texts from the command and option tables, so a new option shows up without a
 * change here. Synopsis and OptionLine turn an option into its usage word and its help line, and
 * Wrapped breaks both to the line width. Descriptions and notes are printed as written, so their
 * line breaks are set by hand in the tables.
 */
#include "Help.h"

#include <vector>

namespace VarnokCli {
namespace {

constexpr std::size_t Width = 100;
constexpr std::size_t HelpColumn = 26;

// Words laid out in lines no wider than Width; every line after the first starts at indent.
std::string Wrapped(const std::vector<std::string>& words, std::size_t firstColumn, std::size_t indent) {
    // The first column counts what the caller has already put on the line. Words are never split,
    // and one wider than the line stands alone. At column 90 a word of 9 still fits, as 90 + 1 + 9
    // is 100, while one of 10 moves to the next line.
    std::string out;
    std::size_t column = firstColumn;
    bool lineEmpty = true;
    for (const std::string& word : words) {
        if (!lineEmpty && column + 1 + word.size() > Width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find(' ', start);
        const auto stop = end == std::string_view::npos ? text.size() : end;
        // Repeated spaces give no empty words. Only a space separates, so a line break would stay
        // inside its word and upset the column count.
        if (stop > start) words.emplace_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return words;
}

// Returned as one piece so that Wrapped never separates an option from its value, as in "[--bcc
// ADDRESSES]...".
std::string Synopsis(const Option& option) {
    std::string text = "--";
    text += option.name;
    if (!option.value.empty()) {
        text += ' ';
        text += option.value;
    }
    if (!option.required) text = '[' + text + ']';
    if (option.repeatable) text += "...";
    return text;
}

std::string OptionLine(const Option& option) {
    std::string head = "  --";
    head += option.name;
    if (!option.value.empty()) {
        head += ' ';
        head += option.value;
    }
    std::string help(option.help);
    if (option.required) help += " (required)";
    if (option.repeatable) help += "; may be repeated";
    if (option.standardInput) help += "; - reads standard input";
    if (!option.fallback.empty()) help += " (default: " + std::string(option.fallback) + ")";
    // Keeps at least two spaces before the help text. "  --port PORT" has 13 characters and gets
    // 13 spaces; a head of 25 or more stays alone on its line and the help starts below it.
    if (head.size() + 1 >= HelpColumn) {
        head += "\n" + std::string(HelpColumn, ' ');
    } else {
        head += std::string(HelpColumn - head.size(), ' ');
    }
    return head + Wrapped(Words(help), HelpColumn, HelpColumn) + "\n";
}

}  // namespace

std::string CommandHelp(const Command& command) {
    const std::string prefix = "usage: varnok " + std::string(command.Name);
    std::vector<std::string> synopsis;
    for (const Option& option : command.Options) synopsis.push_back(Synopsis(option));
    // Later usage lines align under the first option: for "editor" the prefix has 20 characters,
    // so they start at column 21.
    std::string text = prefix + " " + Wrapped(synopsis, prefix.size() + 1, prefix.size() + 1) + "\n\n";
    text += std::string(command.Description) + "\n\noptions:\n";
    for (const Option& option : command.Options) text += OptionLine(option);
    // Added by hand because --help is in no command's table.
    text += OptionLine(HelpOption);
    if (!command.Notes.empty()) {
        text += '\n';
        text += command.Notes;
        text += '\n';
    }
    return text;
}

std::string ProgramHelp() {
    std::string text =
        "usage: varnok COMMAND [OPTIONS]\n"
        "       varnok --version | --help\n\n"
        "Sends and checks mail through libvarnok, calling its C exports as a host application does.\n\n"
        "commands:\n";
    for (const Command* command : AllCommands()) {
        std::string name = "  " + std::string(command->Name);
        // Pads to 15 columns: "  check-get" has 11 characters and gets 4 spaces. A longer name
        // still gets one space, since the subtraction would wrap around in unsigned arithmetic.
        name += std::string(name.size() < 15 ? 15 - name.size() : 1, ' ');
        text += name + std::string(command->Summary) + "\n";
    }
    text +=
        "\noptions:\n"
        "  --version      show the version\n"
        "  --help         show this help\n\n"
        "Run 'varnok COMMAND --help' for the options of a command.\n"
        "Passwords are read from --password-file FILE or the VARNOK_PASSWORD variable, never from the "
        "command "
        "line.\n"
        "Exit status: 0 success, 1 the library reported a failure, 2 a wrong command line or file; nothing "
        "was "
        "sent then.\n";
    return text;
}

// A null command means that none was recognised, so the hint names the program's own help.
std::string HelpHint(const Command* command) {
    return command != nullptr ? "varnok " + std::string(command->Name) + " --help"
                              : std::string("varnok --help");
}

}  // namespace VarnokCli
