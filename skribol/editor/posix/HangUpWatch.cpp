#include "editor/HangUpWatch.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace Skribol::Editor {

void EndOnHangUp(Protocol::EndHandle end) {
    std::thread([fd = static_cast<int>(end)] {
        for (;;) {
            // Data does not wake it: only the host's end of the socket, or the socket failing.
            pollfd entry{fd, POLLRDHUP, 0};
            const int ready = ::poll(&entry, 1, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) break;
        }
        // Nothing here is the host's to lose: the result would have gone over this socket, the window goes
        // with its display connection, and what the program writes for itself (the trace, the user's word
        // list) is appended a line at a time.
        std::_Exit(0);
    }).detach();
}

}  // namespace Skribol::Editor
