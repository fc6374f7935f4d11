#pragma once

#include "components/curl/CurlEasy.h"

namespace Varnok::Components {

// What a client hands to the protocol session it runs.
struct SessionContext {
    long TimeoutSeconds = 6;               // without progress
    TrafficObserver Observer;              // every command, response, data chunk and libcurl note
    bool GoodbyeAfterRefusedLogin = true;  // a QUIT where the server refused the login (not for forwards)
};

}  // namespace Varnok::Components
