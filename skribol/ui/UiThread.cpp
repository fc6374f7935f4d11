#include "ui/UiThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <tolvtrace/TolvTrace.h>

#include "ui/DisplayCheck.h"
#include "ui/QtMessages.h"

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
};

UiThreadState& State() {
    // Never destroyed: the parked thread and late exit handlers still see it.
    static auto* state = new UiThreadState();
    return *state;
}

void Trace(const std::string& text) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, __LINE__, __FILE__, "Skribol::UiThread");
}

// What is left when the process ends with an editor open: windows first, then the application.
void CloseDown(QApplication* application) {
    const auto windows = QApplication::topLevelWidgets();
    QList<QPointer<QWidget>> owned;
    for (QWidget* window : windows)
        if (window->parentWidget() == nullptr) owned.push_back(window);
    for (const auto& window : owned) delete window.data();
    delete application;
}

void ServeForever(std::promise<void>* ready) {
    auto& state = State();
    static int argc = 1;
    static char name[] = "skribol";
    static char* argv[] = {name, nullptr};
    auto* application = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    {
        std::lock_guard lock(state.mutex);
        state.phase = Phase::Serving;
        state.thread = std::this_thread::get_id();
    }
    ready->set_value();
    QApplication::exec();
    CloseDown(application);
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
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    state.changed.wait(lock, [&] { return state.phase == Phase::Parked; });
}

std::optional<std::string> StartOurThread() {
    if (auto missing = MissingDisplay()) return missing;
    RouteQtMessagesToTrace(false);
    std::promise<void> ready;
    auto started = ready.get_future();
    std::thread(ServeForever, &ready).detach();
    started.wait();
    State().ours = true;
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

void RegisterExitHandler() noexcept {
    if (State().ours) std::atexit(AtExit);
}

}  // namespace Skribol::Ui
