#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

// The one thread of the process that owns the QApplication: the host's, when it runs one, or ours, started by
// the first editor call and kept until the process ends.
namespace Skribol::Ui {

// Why no application can serve an editor in this process (no display, a console-only host application), or
// nothing when one can; starts our thread on first use.
std::optional<std::string> EnsureApplication() noexcept;

// Whether the calling thread is the application's.
bool OnUiThread() noexcept;

using Finished = std::function<void()>;

// Runs `start` on the application's thread and blocks until it calls the Finished it was given, which it may
// do at once or from a later event. On the application's thread itself it runs a local event loop instead.
// A failure inside `start` is rethrown here. Needs EnsureApplication first.
void RunAndWait(const std::function<void(Finished)>& start);

// Paints the first window of our thread once off screen before it is shown: what Qt creates on its first
// painting (pixmap cache, text layout, brushes) then exists before the exit handler is registered again, so a
// host that exits while that window first appears does not destroy it under the painting UI thread.
void PaintBeforeShowing(QWidget& window);

// Registers the exit handler (again), so it runs before every exit-time destructor that Qt registered so far.
void RegisterExitHandler() noexcept;

}  // namespace Skribol::Ui
