#include "ExposeProbe.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

std::mutex timesMutex;
std::vector<std::int64_t> times;
std::int64_t applicationMade = -1;

// In the editor program: each time goes as a line into the file the bench host named.
void Note(const char* what, std::int64_t at) {
    const char* path = std::getenv("EXPOSE_PROBE_FILE");
    if (path == nullptr) return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const std::string line = std::string(what) + " " + std::to_string(at) + "\n";
    if (::write(fd, line.data(), line.size()) < 0) {
        // The bench host sees the time missing.
    }
    ::close(fd);
}

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class FirstExpose : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || !watched->isWindowType()) return false;
        const std::int64_t now = Now();
        auto* window = static_cast<QWindow*>(watched);
        if (!window->isExposed()) return false;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() != window) continue;
            if (std::strcmp(widget->metaObject()->className(), "Skribol::MailEditor") != 0) return false;
            if (widget->property("exposeProbeSeen").toBool()) return false;
            widget->setProperty("exposeProbeSeen", true);
            {
                const std::lock_guard lock(timesMutex);
                times.push_back(now);
            }
            Note("expose", now);
            // Closed once this expose has been handled (painted), as a user's close would come later.
            QMetaObject::invokeMethod(widget, &QWidget::close, Qt::QueuedConnection);
            return false;
        }
        return false;
    }
};

// Runs in QApplication's constructor, on the application's thread, before any window exists.
void InstallFilter() {
    {
        const std::lock_guard lock(timesMutex);
        applicationMade = Now();
    }
    Note("application", applicationMade);
    // Owned by the application, as its parent.
    auto* filter = new FirstExpose(QCoreApplication::instance());  // NOLINT(cppcoreguidelines-owning-memory)
    QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFilter)

extern "C" int64_t expose_probe_time_ns(int n) {
    const std::lock_guard lock(timesMutex);
    return n >= 0 && static_cast<std::size_t>(n) < times.size() ? times[static_cast<std::size_t>(n)] : -1;
}

extern "C" int64_t expose_probe_application_ns() {
    const std::lock_guard lock(timesMutex);
    return applicationMade;
}
