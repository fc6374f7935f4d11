/*
 * Gathers the commands in one table and looks them up by name.
 */
#include <array>

#include "Command.h"
#include "Commands.h"

namespace VarnokCli {

std::span<const Command* const> AllCommands() {
    // The size must match the entries: one too many does not compile, one too few leaves a null
    // pointer that FindCommand would dereference.
    static const std::array<const Command*, 6> commands{&SendCommand(),     &CheckSendCommand(),
                                                        &CheckGetCommand(), &InfoMailsCommand(),
                                                        &EditorCommand(),   &TokenCommand()};
    return commands;
}

// The match is exact, including case.
const Command* FindCommand(std::string_view name) {
    for (const Command* command : AllCommands()) {
        if (command->Name == name) return command;
    }
    return nullptr;
}

}  // namespace VarnokCli
