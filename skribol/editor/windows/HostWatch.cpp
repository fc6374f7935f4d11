#include "editor/HostWatch.h"

#include <windows.h>

#include <QTimer>

namespace Skribol::Editor {
namespace {

// A pipe tells nothing without a read: it is asked this often while a window is open.
constexpr int CheckMs = 100;

}  // namespace

struct HostWatch::Native {
    QTimer timer;
};

HostWatch::HostWatch(Protocol::EndHandle end, std::function<void(const char* why)> gone)
    : native_(std::make_unique<Native>()) {
    native_->timer.setInterval(CheckMs);
    QObject::connect(&native_->timer, &QTimer::timeout, &native_->timer, [end, gone = std::move(gone)] {
        HANDLE pipe = reinterpret_cast<HANDLE>(end);  // NOLINT(performance-no-int-to-ptr): a handle value
        DWORD available = 0;
        if (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) == FALSE)
            gone("Host hat die Verbindung beendet");
        else if (available > 0)
            gone("Host sendet Unerwartetes");
    });
}

HostWatch::~HostWatch() = default;

void HostWatch::SetEnabled(bool on) {
    if (on)
        native_->timer.start();
    else
        native_->timer.stop();
}

}  // namespace Skribol::Editor
