#pragma once

#include <optional>

#include "protocol/ChannelIo.h"

namespace Skribol::Editor {

// The end of the link that the library handed this program: descriptor 3 here, the pipe handle named on the
// command line on Windows. Nothing when the program was not started by the library. The end is kept from
// the programs this one starts (an attachment's), and the program is tied to its host's life where the
// system can do that.
std::optional<Protocol::EndHandle> TakeHostEnd(int argc, char** argv);

// Readies the process for the toolkit before it starts.
void PrepareForToolkit();

}  // namespace Skribol::Editor
