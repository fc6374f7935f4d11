#pragma once

#include "components/curl/CurlEasy.h"

namespace Varnok::Components {

// What a client hands to the protocol session it runs.
struct SessionContext {
    long TimeoutSeconds = 6;   // without progress
    TrafficObserver Observer;  // every command, response, data chunk and libcurl note
};

}  // namespace Varnok::Components
