/*
 * Picks the command named by the first word, parses the remaining words against its table and runs
 * it. Status 2 stands for a wrong command line, unusable input or an escaped exception; otherwise
 * the command's own status is returned.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <varnok/varnok.h>

#include "Command.h"
#include "Help.h"
#include "Options.h"

namespace {

using VarnokCli::Command;

// A null command means none was recognised yet, so the message and the help hint speak for the
// whole program.
int UsageFailure(const Command* command, const std::string& message) {
    const std::string who = command != nullptr ? "varnok " + std::string(command->Name) : "varnok";
    std::cerr << who << ": " << message << " (siehe " << VarnokCli::HelpHint(command) << ")\n";
    return 2;
}

int RunCommand(const Command& command, const std::vector<std::string>& words, const char* programPath) {
    // Asked before parsing, so help is available even when required options are missing.
    if (VarnokCli::AsksForHelp(command.Options, words)) {
        std::cout << VarnokCli::CommandHelp(command);
        return 0;
    }
    try {
        const VarnokCli::Arguments args(command.Options, words);
        return command.Run(VarnokCli::Invocation{args, programPath});
    } catch (const VarnokCli::UsageError& e) {
        return UsageFailure(&command, e.what());
    } catch (const VarnokCli::InputError& e) {
        // No help hint here, unlike for UsageError: the options were well formed, but a file or
        // value was not usable. Other exceptions pass on to main.
        std::cerr << "varnok " << command.Name << ": " << e.what() << "\n";
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    try {
        if (words.empty()) return UsageFailure(nullptr, "Befehl fehlt");
        const std::string& first = words.front();
        if (first == "--help" || first == "-h") {
            std::cout << VarnokCli::ProgramHelp();
            return 0;
        }
        // Recognised only as the first word; after a command name it is looked up in that
        // command's table.
        if (first == "--version") {
            std::cout << "varnok " << VARNOK_VERSION_STRING << "\n";
            return 0;
        }
        if (first.starts_with("-"))
            return UsageFailure(nullptr, "unbekannte Option " + VarnokCli::OneLineShown(first));
        const Command* command = VarnokCli::FindCommand(first);
        if (command == nullptr)
            return UsageFailure(nullptr, "unbekannter Befehl " + VarnokCli::OneLineShown(first));
        // The command name is dropped, because Arguments refuses words that are neither options
        // nor their values.
        return RunCommand(*command, {words.begin() + 1, words.end()}, argv[0]);
    } catch (const std::exception& e) {
        std::cerr << "varnok: " << e.what() << "\n";
        return 2;
    }
}
