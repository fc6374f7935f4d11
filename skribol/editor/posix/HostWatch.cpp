/*
 * Reports through a callback, from the Qt event loop, that the host's end of the socket was closed
 * or sent something. The watch starts disabled, so nothing is reported until SetEnabled(true).
 */
#include "editor/HostWatch.h"

#include <sys/socket.h>

#include <cerrno>

#include <QSocketNotifier>

namespace Skribol::Editor {

struct HostWatch::Native {
    explicit Native(int fd) : notifier(fd, QSocketNotifier::Read) {}
    QSocketNotifier notifier;
};

HostWatch::HostWatch(Protocol::EndHandle end, std::function<void(const char* why)> gone)
    : native_(std::make_unique<Native>(static_cast<int>(end))) {
    native_->notifier.setEnabled(false);
    QObject::connect(&native_->notifier, &QSocketNotifier::activated, &native_->notifier,
                     [fd = static_cast<int>(end), gone = std::move(gone)] {
                         char byte = 0;
                         // Peeking leaves the byte queued, so the notifier keeps firing and can
                         // call gone again until the watch is disabled.
                         const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                         if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                             return;
                         gone(peeked == 0 ? "Host hat die Verbindung beendet" : "Host sendet Unerwartetes");
                     });
}

HostWatch::~HostWatch() = default;

void HostWatch::SetEnabled(bool on) {
    native_->notifier.setEnabled(on);
}

}  // namespace Skribol::Editor
