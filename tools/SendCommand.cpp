#include <iostream>

#include "Commands.h"

namespace VarnokCli {

int RunSend(HostLibrary&, int, char**) {
    std::cerr << "varnok send: not available yet\n";
    return 2;
}

}  // namespace VarnokCli
