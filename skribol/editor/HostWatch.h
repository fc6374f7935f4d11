#pragma once

#include <functional>
#include <memory>

#include "protocol/ChannelIo.h"

namespace Skribol::Editor {

// While on, calls gone on the Qt thread when the host hangs up on its end or sends what it was not asked
// for: while a window is open the host says nothing unless asked. Off when made.
class HostWatch {
  public:
    HostWatch(Protocol::EndHandle end, std::function<void(const char* why)> gone);
    ~HostWatch();
    HostWatch(const HostWatch&) = delete;
    HostWatch& operator=(const HostWatch&) = delete;

    void SetEnabled(bool on);

  private:
    struct Native;
    std::unique_ptr<Native> native_;
};

}  // namespace Skribol::Editor
