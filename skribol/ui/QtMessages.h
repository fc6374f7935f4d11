#pragma once

namespace Skribol::Ui {

// Qt's own messages go to the trace, not to the host's stderr. With a host application that installed a
// handler of its own, that one stays.
void RouteQtMessagesToTrace(bool hostApplication) noexcept;

}  // namespace Skribol::Ui
