#pragma once

#include "protocol/ChannelIo.h"

namespace Skribol::Editor {

// Ends the program at once when the host hangs up on its end, whatever the main thread is doing (filling a
// window, waiting on the display, in a box's loop). Runs on a thread of its own that only waits for the
// hang-up and never reads, so the frames stay the main thread's. On Windows it also ends the program when
// the host's process ends, which the pipe alone may not tell while the host's handle lives on in another.
void EndOnHangUp(Protocol::EndHandle end);

}  // namespace Skribol::Editor
