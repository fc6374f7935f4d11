#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "protocol/Channel.h"

namespace Skribol::Process {

// A failure of the editor program itself: it could not start, died, or broke the protocol. Reported in the
// trace only: no window can show it.
class EditorProcessError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One running editor program and the library's end of its link. Dropping it hangs up, so the program ends; it
// is reaped without waiting for it. How it is started and held is the system's own file.
class EditorProcess {
  public:
    // Starts a new program, without a shell, with its end of the link and no other of the host's.
    static std::unique_ptr<EditorProcess> Start();

    // An idle program kept from an earlier call of this thread, or a new one.
    static std::unique_ptr<EditorProcess> Acquire();
    // After a call that ended in order: kept idle for the next one (one at most in the process; it ends by
    // itself after a minute, or when the host ends); otherwise dropped.
    static void Release(std::unique_ptr<EditorProcess> process);

    ~EditorProcess();
    EditorProcess(const EditorProcess&) = delete;
    EditorProcess& operator=(const EditorProcess&) = delete;

    [[nodiscard]] const Protocol::Channel& Channel() const { return channel_; }
    [[nodiscard]] long Pid() const;
    // Whether it was kept idle from an earlier call.
    [[nodiscard]] bool Reused() const { return reused_; }

  private:
    // What the system holds of the running program.
    struct Native;
    EditorProcess(std::unique_ptr<Native> native, Protocol::EndHandle end);

    std::unique_ptr<Native> native_;
    Protocol::Channel channel_;
    bool reused_ = false;
    // Since when it waits idle: the program itself stops waiting after a minute.
    std::chrono::steady_clock::time_point idleSince_;
};

}  // namespace Skribol::Process
