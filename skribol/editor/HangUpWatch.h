#pragma once

namespace Skribol::Editor {

// Ends the program at once when the host hangs up on fd, whatever the main thread is doing (filling a
// window, waiting on the display, in a box's loop). Runs on a thread of its own that only waits for the
// hang-up and never reads, so the frames stay the main thread's.
void EndOnHangUp(int fd);

}  // namespace Skribol::Editor
