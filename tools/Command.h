#pragma once

#include <span>
#include <string>
#include <string_view>

#include "Options.h"

namespace VarnokCli {

// What a command gets to run with: its checked options and where the program lies (the library is looked
// for beside it).
struct Invocation {
    const Arguments& Args;
    std::string ProgramPath;
};

// One "varnok COMMAND": its words for the help and its options. A new command is one more entry in
// AllCommands().
struct Command {
    std::string_view Name;
    std::string_view Summary;      // one line in "varnok --help"
    std::string_view Description;  // under the usage line
    std::span<const Option> Options;
    std::string_view Notes;         // under the options
    int (*Run)(const Invocation&);  // the exit status: 0 success, 1 the library said no, 2 bad input
};

std::span<const Command* const> AllCommands();
const Command* FindCommand(std::string_view name);

// Every command answers --help; it is listed in the help but not in the tables.
inline constexpr Option HelpOption{"help", "", "show this help"};

}  // namespace VarnokCli
