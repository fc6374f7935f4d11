#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "Commands.h"
#include "HostLibrary.h"

namespace {

constexpr const char* Usage = R"(usage: varnok COMMAND [OPTIONS]

Sends and checks mail through libvarnok, calling its C exports as a host application does.

commands:
  send         send one mail over SMTP (or EWS with --port 777)
  check-send   check the settings of a sending server
  check-get    check the settings of a receiving server (POP3, IMAP4, EWS)
  info-mails   collect the subjects of the info mails in a mailbox, forward and delete them

Run 'varnok COMMAND --help' for the options of a command.
Passwords are read from --password-file FILE or the VARNOK_PASSWORD variable, never from the command line.
)";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::cout << Usage;
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    try {
        VarnokCli::HostLibrary library(argv[0]);
        if (command == "send") return VarnokCli::RunSend(library, argc, argv);
        if (command == "check-send") return VarnokCli::RunCheckSend(library, argc, argv);
        if (command == "check-get") return VarnokCli::RunCheckGet(library, argc, argv);
        if (command == "info-mails") return VarnokCli::RunInfoMails(library, argc, argv);
        std::cerr << "varnok: unknown command '" << command << "'\n" << Usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "varnok: " << e.what() << "\n";
        return 2;
    }
}
