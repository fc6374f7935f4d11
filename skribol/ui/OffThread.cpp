#include "ui/OffThread.h"

#include <atomic>
#include <exception>
#include <thread>

#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace Skribol::Ui {
namespace {

// Refuses the window system's close while the window is busy.
class CloseRefusal : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
        event->ignore();
        return true;
    }
};

// Disables the window for as long as it lives.
class BusyWindow {
  public:
    explicit BusyWindow(QWidget* window) : window_(window) {
        if (window_ == nullptr) return;
        wasEnabled_ = window_->isEnabled();
        window_->installEventFilter(&refusal_);
        window_->setEnabled(false);
        window_->setCursor(Qt::BusyCursor);
    }
    ~BusyWindow() {
        if (window_ == nullptr) return;
        window_->removeEventFilter(&refusal_);
        window_->unsetCursor();
        window_->setEnabled(wasEnabled_);
    }
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

  private:
    QPointer<QWidget> window_;
    CloseRefusal refusal_;
    bool wasEnabled_ = true;
};

}  // namespace

void RunOffUiThread(QWidget* window, const std::function<void()>& work) {
    const BusyWindow busy(window);
    QEventLoop loop;
    std::atomic<bool> done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A process that is ending quits every loop of the thread at once; the work is still waited for.
    if (!done) loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace Skribol::Ui
