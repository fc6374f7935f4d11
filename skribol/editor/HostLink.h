#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QObject>

#include "editor/HostWatch.h"
#include "protocol/Channel.h"

namespace Skribol::Editor {

// The editor program's end of the socket pair (the pipe on Windows). While a window is open the host says
// nothing unless asked; when it hangs up (it ended or died) the program ends at once, and its windows go with
// its display connection.
class HostLink : public QObject {
  public:
    explicit HostLink(Protocol::EndHandle end);

    [[nodiscard]] const Protocol::Channel& Channel() const { return channel_; }

    // Watches for the host's hang-up while a window is open.
    void Watch(bool on);
    // The host's recipient search, run by the host; this window waits for its answer.
    std::optional<std::string> Search(std::uintptr_t hwnd);
    // Takes over the host's trace state, and from then on tells the host when the user's gesture switched it.
    void FollowHostTrace(bool on);

    [[noreturn]] static void HostGone(const char* why);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ReportTrace();

    Protocol::Channel channel_;
    HostWatch watch_;
    bool traceOn_ = false;
};

}  // namespace Skribol::Editor
