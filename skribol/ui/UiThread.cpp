#include "ui/UiThread.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <tolvtrace/TolvTrace.h>

#include "ui/DisplayCheck.h"
#include "ui/QtMessages.h"
#include "window/GermanQtTexts.h"

namespace Skribol::Ui {
namespace {

// The UI thread's life: none yet, serving, or done with its application and parked until the process ends.
enum class Phase { None, Serving, Parked };

struct UiThreadState {
    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::None;
    std::atomic<bool> ours = false;
    bool routed = false;
    std::thread::id thread;
    std::atomic<bool> exiting = false;
    bool painted = false;  // on the UI thread only
};

UiThreadState& State() {
    // Never destroyed: the parked thread and late exit handlers still see it.
    static auto* state = new UiThreadState();
    return *state;
}

void Trace(const std::string& text) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, __LINE__, __FILE__, "Skribol::UiThread");
}

// What is left open when the process ends, taken down while the loop still runs: hidden while whole (a window
// hidden by its own destructor is half gone already when Qt tells the accessibility layer), then deleted.
void CloseWindows() {
    QList<QPointer<QWidget>> owned;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->parentWidget() == nullptr) owned.push_back(window);
    for (const auto& window : owned)
        if (!window.isNull()) window->hide();
    for (const auto& window : owned) delete window.data();
}

void AtExit();

// Qt registers exit-time destructors lazily, on the first use of each piece; a new kind of event is where new
// pieces come into use. Registering the exit handler again right after the first event of each kind keeps it
// ahead of them: the host may call exit() at any moment, so not a queued turn later.
class Application : public QApplication {
  public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        const auto type = static_cast<std::size_t>(event->type());
        const bool first = type < seen_.size() && !seen_[type];
        if (first) seen_[type] = true;
        const bool result = QApplication::notify(receiver, event);
        if (first) std::atexit(AtExit);
        return result;
    }

  private:
    std::vector<bool> seen_ = std::vector<bool>(QEvent::MaxUser + 1, false);
};

void ServeForever(std::promise<void>* ready) {
    auto& state = State();
    // QApplication keeps argc and argv for its whole life.
    static int argc = 1;
    static std::array<char, 8> name{"skribol"};
    static std::array<char*, 2> argv{name.data(), nullptr};
    auto* application = new Application(argc, argv.data());
    QApplication::setQuitOnLastWindowClosed(false);
    InstallGermanQtTexts(*application);
    // The starter holds the state's lock until this is set.
    ready->set_value();
    QApplication::exec();
    delete application;
    std::unique_lock lock(state.mutex);
    state.phase = Phase::Parked;
    state.changed.notify_all();
    // Ending the thread would let Qt's exit-time destructors reach its freed per-thread data.
    state.changed.wait(lock, [] { return false; });
}

void AtExit() {
    auto& state = State();
    std::unique_lock lock(state.mutex);
    if (!state.ours || state.phase != Phase::Serving) return;
    if (std::this_thread::get_id() == state.thread) return;  // exit() called from inside an editor
    state.exiting = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            CloseWindows();
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    state.changed.wait(lock, [&] { return state.phase == Phase::Parked; });
}

std::optional<std::string> StartOurThread() {
    if (auto missing = MissingDisplay()) return missing;
    RouteQtMessagesToTrace(false);
    std::promise<void> ready;
    auto started = ready.get_future();
    std::thread thread(ServeForever, &ready);
    auto& state = State();
    state.thread = thread.get_id();
    thread.detach();
    started.wait();
    state.phase = Phase::Serving;
    state.ours = true;
    std::atexit(AtExit);
    Trace("Oberflaechen-Thread gestartet");
    return std::nullopt;
}

// One waiting caller: done once the editor is over, with the failure that ended it early, if any.
struct Waiter {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::exception_ptr failure;

    void Finish(std::exception_ptr error) {
        // A process on its way out keeps its callers waiting; they must not run into the host's exit.
        if (State().exiting) return;
        std::lock_guard lock(mutex);
        if (done) return;
        done = true;
        failure = std::move(error);
        changed.notify_all();
    }
};

}  // namespace

std::optional<std::string> EnsureApplication() noexcept {
    try {
        auto& state = State();
        std::lock_guard lock(state.mutex);
        if (state.phase == Phase::Parked || state.exiting) return "Der Prozess wird beendet";
        if (QCoreApplication* application = QCoreApplication::instance()) {
            if (qobject_cast<QApplication*>(application) == nullptr)
                return "Die Anwendung des Hosts ist keine QApplication: sie kann keine Fenster zeigen";
            if (!state.ours && !state.routed) {
                RouteQtMessagesToTrace(true);
                state.routed = true;
            }
            return std::nullopt;
        }
        return StartOurThread();
    } catch (const std::exception& e) {
        return std::string("Oberflaechen-Thread nicht gestartet: ") + e.what();
    } catch (...) {
        return "Oberflaechen-Thread nicht gestartet";
    }
}

bool OnUiThread() noexcept {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

void RunAndWait(const std::function<void(Finished)>& start) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) throw std::logic_error("RunAndWait: keine Anwendung");
    if (OnUiThread()) {
        bool done = false;
        QEventLoop loop;
        start([&] {
            done = true;
            loop.quit();
        });
        if (!done) loop.exec();
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    QMetaObject::invokeMethod(
        application,
        [waiter, start] {
            try {
                start([waiter] { waiter->Finish(nullptr); });
            } catch (...) {
                waiter->Finish(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    std::unique_lock lock(waiter->mutex);
    waiter->changed.wait(lock, [&] { return waiter->done; });
    if (waiter->failure) std::rethrow_exception(waiter->failure);
}

void PaintBeforeShowing(QWidget& window) {
    auto& state = State();
    if (!state.ours || state.painted) return;
    state.painted = true;
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&image);
    std::atexit(AtExit);
}

void RegisterExitHandler() noexcept {
    if (State().ours) std::atexit(AtExit);
}

}  // namespace Skribol::Ui
