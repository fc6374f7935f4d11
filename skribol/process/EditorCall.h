#pragma once

#include "controller/SendMailWithEditor.h"
#include "protocol/Messages.h"

namespace Skribol::Process {

// Runs one editor in an editor program and serves it until its result: the host's searches on this thread,
// the trace's state after the user's gesture. Throws EditorProcessError when the program cannot start, dies
// or breaks the protocol; the program is then dropped, so no window of it stays.
Protocol::EditorResult RunEditor(const Protocol::OpenRequest& request, const RecipientSearch& search);

// Shows the "Fehler" box in an editor program and waits until it is confirmed.
void ShowFailureBox(const std::string& description);

}  // namespace Skribol::Process
