// Preloaded into the editor programs of a test (LD_PRELOAD, set by the host-side driver for its children
// only): connects to the driver's hub when the program makes its QApplication and works the program's windows
// as a user would, with real Qt input events on the program's main thread. Nothing in the product knows it.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include "DriverWire.h"

namespace {

// The connection to the hub, shared by two threads: the main thread runs requests and answers
// them, the detached thread in Serve reads them.
struct Agent {
    int fd = -1;
    // Held for a whole line, so that answers cannot interleave when one takes several sends.
    std::mutex writing;
    std::atomic<bool> gone = false;
    // Queued calls to this object run on the thread that made it, which is the application's; as a
    // child of the application it dies with it.
    QPointer<QObject> receiver;
};

// Never deleted: the detached reader thread may still use it while the program's static objects
// are being destroyed.
Agent& State() {
    static auto* agent = new Agent();
    return *agent;
}

// On Linux steady_clock has one time base for all processes of a machine, so this value can be
// compared with the start limit the driver puts into a request.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// send may take only part of a line, so the loop goes on from what was sent. MSG_NOSIGNAL makes a
// closed hub an error return; a SIGPIPE would end the editor program.
void Answer(const std::vector<std::string>& fields) {
    auto& agent = State();
    const std::string line = DriverWire::Join(fields);
    const std::lock_guard lock(agent.writing);
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::send(agent.fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// The created test has to come before winId(), which would otherwise make a native window for a
// widget that has none yet.
QWidget* Window(std::uint64_t id) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->testAttribute(Qt::WA_WState_Created) && window->winId() == id) return window;
    return nullptr;
}

QWidget* Control(std::uint64_t window, const std::string& name) {
    QWidget* top = Window(window);
    return top == nullptr ? nullptr : top->findChild<QWidget*>(QString::fromStdString(name));
}

// The named control may only wrap the text field, while key events must reach the QTextEdit
// itself. So the control wins if it is one, then a QTextEdit found below it, and otherwise the
// control is used as it is.
QWidget* TypingTarget(QWidget* control) {
    if (qobject_cast<QTextEdit*>(control) != nullptr) return control;
    if (auto* area = control->findChild<QTextEdit*>()) return area;
    return control;
}

// Runs on the program's main thread.
std::vector<std::string> Execute(const std::vector<std::string>& request) {
    // Fields 0 to 2 are the request id, the latest start and the command; arguments begin at 3, so
    // "type" has the window in 3, the control in 4 and the text in 5. The driver takes an answer
    // without "ok" as a reason to ask again.
    const std::string& command = request[2];
    auto id = [&](std::size_t i) { return std::stoull(request.at(i)); };
    if (command == "editors") {
        std::vector<std::string> answer{"ok"};
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Compared by the meta-object's class name, so the agent needs neither header nor
            // symbol of the editor's class.
            if (std::strcmp(window->metaObject()->className(), "Skribol::MailEditor") != 0) continue;
            if (!window->isVisible() || window->windowTitle() != QString::fromStdString(request.at(3)))
                continue;
            answer.push_back(std::to_string(window->winId()));
        }
        return answer;
    }
    if (command == "type") {
        QWidget* target = Control(id(3), request.at(4));
        if (target == nullptr) return {"none"};
        QWidget* typing = TypingTarget(target);
        for (const QChar character : QString::fromStdString(request.at(5))) {
            // The char overload of keyClick serves ASCII only. A character such as U+00E4 has no
            // key code here and travels as the event's text, which is what a text field inserts.
            if (character.unicode() < 128)
                QTest::keyClick(typing, static_cast<char>(character.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, typing, Qt::Key_unknown, QString(character),
                                    Qt::NoModifier);
        }
        return {"ok"};
    }
    if (command == "click") {
        // A guarded pointer, because the button may be destroyed between this answer and the
        // queued click.
        QPointer<QWidget> button = Control(id(3), request.at(4));
        if (button.isNull()) return {"none"};
        // Later, so that a box it opens does not hold the answer.
        QMetaObject::invokeMethod(
            qApp,
            [button] {
                if (!button.isNull()) QTest::mouseClick(button.data(), Qt::LeftButton);
            },
            Qt::QueuedConnection);
        return {"ok"};
    }
    if (command == "gesture") {
        QWidget* top = Window(id(3));
        // Sent to the QWindow and not to a widget, so Qt itself finds the widget under the point.
        // In a window of 800 x 600 that point is (400, 595).
        if (top == nullptr || top->windowHandle() == nullptr) return {"none"};
        // A left click with exactly Ctrl and Alt held, where the window system delivers it.
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::AltModifier | Qt::ControlModifier,
                          QPoint(top->width() / 2, top->height() - 5));
        return {"ok"};
    }
    if (command == "control") {
        QWidget* target = Control(id(3), request.at(4));
        if (target == nullptr) return {"none"};
        // The cast also gives null for a control without an effect, which then reports an opacity
        // of 1. isHidden() looks at the control's own state, so one that was not hidden counts as
        // visible even if its parent is not shown.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(target->graphicsEffect());
        return {"ok", target->isEnabled() ? "1" : "0", target->isHidden() ? "0" : "1",
                std::to_string(effect != nullptr ? effect->opacity() : 1.0)};
    }
    if (command == "enabled") {
        QWidget* top = Window(id(3));
        if (top == nullptr) return {"none"};
        return {"ok", top->isEnabled() ? "1" : "0"};
    }
    // "ok" even for a missing window: the driver must tell "not there" from "no answer".
    if (command == "has") return {"ok", Window(id(3)) != nullptr ? "1" : "0"};
    if (command == "showing") {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(window) != nullptr && window->isVisible()) return {"ok"};
        return {"none"};
    }
    if (command == "box") {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (box == nullptr || !box->isVisible()) continue;
            // Everything is read before the click, since the click closes the box and may destroy
            // it.
            std::vector<std::string> answer{
                "ok",
                box->windowTitle().toStdString(),
                box->text().toStdString(),
                std::to_string(static_cast<int>(box->icon())),
                std::to_string(box->parentWidget() != nullptr ? box->parentWidget()->winId() : 0),
                std::to_string(static_cast<int>(box->windowModality()))};
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            return answer;
        }
        return {"none"};
    }
    if (command == "file-dialog") {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            // What a user reads on it: the caption, then the labels and buttons shown.
            std::vector<std::string> answer{"ok", dialog->windowTitle().toStdString()};
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty())
                    answer.push_back(label->text().toStdString());
            for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (button->isVisible() && !button->text().isEmpty())
                    answer.push_back(button->text().toStdString());
            dialog->reject();
            return answer;
        }
        return {"none"};
    }
    return {"unknown"};
}

// Reads on its own thread and posts to the main one, because widgets may be touched only there.
// One recv can bring half a line or several; the unfinished rest stays in the buffer for the next
// round.
void Serve() {
    auto& agent = State();
    std::string buffer;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(agent.fd, chunk, sizeof chunk, 0);
        if (n <= 0 || agent.gone) return;
        buffer.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            std::vector<std::string> request = DriverWire::Split(std::string_view(buffer).substr(0, end));
            buffer.erase(0, end + 1);
            if (request.size() < 3 || agent.gone) continue;
            // Queued calls are also run by a nested event loop, such as that of an open message
            // box, so "box" reaches a program that is waiting inside one.
            QMetaObject::invokeMethod(
                agent.receiver.data(),
                [request] {
                    // A request that waited past its time (the window was busy) is dropped, not done late.
                    if (Now() > std::stoll(request[1])) return;
                    std::vector<std::string> answer = Execute(request);
                    answer.insert(answer.begin(), request[0]);
                    Answer(answer);
                },
                Qt::QueuedConnection);
        }
    }
}

void Start() {
    const char* hub = std::getenv("SKRIBOL_DRIVER_HUB");
    if (hub == nullptr || *hub == '\0') return;
    auto& agent = State();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name: its first byte is NUL.
    const std::size_t length = std::min(std::strlen(hub), sizeof address.sun_path - 2);
    std::memcpy(address.sun_path + 1, hub, length);
    agent.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // In an abstract name each byte within the given length counts, so the length must end exactly
    // with the name, as it does in the driver's bind. If nobody listens, the program goes on
    // without an agent.
    if (::connect(agent.fd, reinterpret_cast<sockaddr*>(&address),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length)) != 0) {
        ::close(agent.fd);
        agent.fd = -1;
        return;
    }
    auto* receiver = new QObject(QCoreApplication::instance());
    agent.receiver = receiver;
    // The shutdown wakes the recv in Serve, which then ends its thread. The descriptor is not
    // closed, so its number cannot pass to another file while that thread still uses it.
    QObject::connect(receiver, &QObject::destroyed, [] {
        State().gone = true;
        ::shutdown(State().fd, SHUT_RDWR);
    });
    std::thread(Serve).detach();
}

}  // namespace

// Registered when the library is loaded; Qt then calls Start while the application object is being
// constructed.
Q_COREAPP_STARTUP_FUNCTION(Start)
