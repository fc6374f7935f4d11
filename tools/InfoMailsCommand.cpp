#include <iostream>

#include "Commands.h"

namespace VarnokCli {

int RunInfoMails(HostLibrary&, int, char**) {
    std::cerr << "varnok info-mails: not available yet\n";
    return 2;
}

}  // namespace VarnokCli
