#include <iostream>

#include "Commands.h"

namespace VarnokCli {

int RunCheckGet(HostLibrary&, int, char**) {
    std::cerr << "varnok check-get: not available yet\n";
    return 2;
}

int RunCheckSend(HostLibrary&, int, char**) {
    std::cerr << "varnok check-send: not available yet\n";
    return 2;
}

}  // namespace VarnokCli
