#pragma once

#include <string>

#include "Command.h"

namespace VarnokCli {

// "varnok COMMAND --help": the usage line (optional options in brackets), the description, one line per
// option with its default, and the notes.
std::string CommandHelp(const Command& command);

// "varnok --help": the commands and the program's own options.
std::string ProgramHelp();

// The hint under a usage error.
std::string HelpHint(const Command* command);

}  // namespace VarnokCli
