#include "EditorDriver.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

namespace {

using Clock = std::chrono::steady_clock;

// Runs on the UI thread and waits for it; false while there is no application yet.
bool OnUi(const std::function<void()>& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return false;
    return QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
}

template <class Probe>
bool Poll(int timeoutMs, Probe probe) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (probe()) return true;
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

QWidget* Window(uint64_t id) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->testAttribute(Qt::WA_WState_Created) && window->winId() == id) return window;
    return nullptr;
}

QWidget* Control(uint64_t window, const char* name) {
    QWidget* top = Window(window);
    return top == nullptr ? nullptr : top->findChild<QWidget*>(QString::fromUtf8(name));
}

// Typing goes to the widget that edits: a compound control's text area.
QWidget* TypingTarget(QWidget* control) {
    if (qobject_cast<QTextEdit*>(control) != nullptr) return control;
    if (auto* area = control->findChild<QTextEdit*>()) return area;
    return control;
}

void Copy(const QString& from, char* to, int size) {
    if (to == nullptr || size <= 0) return;
    const QByteArray bytes = from.toUtf8();
    const auto length = std::min<qsizetype>(bytes.size(), size - 1);
    std::memcpy(to, bytes.constData(), static_cast<std::size_t>(length));
    to[length] = '\0';
}

std::mutex seenMutex;
std::set<uint64_t> seen;

}  // namespace

extern "C" uint64_t EditorDriverWaitEditor(const char* caption, int timeoutMs) {
    uint64_t found = 0;
    Poll(timeoutMs, [&] {
        OnUi([&] {
            const std::lock_guard lock(seenMutex);
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (std::strcmp(window->metaObject()->className(), "Skribol::MailEditor") != 0) continue;
                if (!window->isVisible() || window->windowTitle() != QString::fromUtf8(caption)) continue;
                if (seen.contains(window->winId())) continue;
                found = window->winId();
                seen.insert(found);
                return;
            }
        });
        return found != 0;
    });
    return found;
}

extern "C" int EditorDriverType(uint64_t window, const char* control, const char* text) {
    int result = -1;
    OnUi([&] {
        if (QWidget* target = Control(window, control)) {
            QWidget* typing = TypingTarget(target);
            // QTest's own typing knows ASCII only; other characters arrive as the text of a key event.
            for (const QChar character : QString::fromUtf8(text)) {
                if (character.unicode() < 128)
                    QTest::keyClick(typing, static_cast<char>(character.unicode()));
                else
                    QTest::sendKeyEvent(QTest::Click, typing, Qt::Key_unknown, QString(character),
                                        Qt::NoModifier);
            }
            result = 0;
        }
    });
    return result;
}

extern "C" int EditorDriverClick(uint64_t window, const char* control) {
    QPointer<QWidget> button;
    OnUi([&] { button = Control(window, control); });
    if (button.isNull()) return -1;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [button] {
            if (!button.isNull()) QTest::mouseClick(button.data(), Qt::LeftButton);
        },
        Qt::QueuedConnection);
    return 0;
}

extern "C" int EditorDriverControl(uint64_t window, const char* control, int* enabled, int* visible,
                                   double* opacity) {
    int result = -1;
    OnUi([&] {
        QWidget* target = Control(window, control);
        if (target == nullptr) return;
        *enabled = target->isEnabled() ? 1 : 0;
        *visible = target->isHidden() ? 0 : 1;
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(target->graphicsEffect());
        *opacity = effect != nullptr ? effect->opacity() : 1.0;
        result = 0;
    });
    return result;
}

extern "C" int EditorDriverEnabled(uint64_t window) {
    int result = -1;
    OnUi([&] {
        if (QWidget* top = Window(window)) result = top->isEnabled() ? 1 : 0;
    });
    return result;
}

extern "C" int EditorDriverAnswerBox(int timeoutMs, char* caption, int captionSize, char* text, int textSize,
                                     int* icon, uint64_t* parent, int* modality) {
    const bool answered = Poll(timeoutMs, [&] {
        bool done = false;
        OnUi([&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (box == nullptr || !box->isVisible()) continue;
                Copy(box->windowTitle(), caption, captionSize);
                Copy(box->text(), text, textSize);
                if (icon != nullptr) *icon = box->icon();
                if (parent != nullptr)
                    *parent = box->parentWidget() != nullptr ? box->parentWidget()->winId() : 0;
                if (modality != nullptr) *modality = static_cast<int>(box->windowModality());
                // Closing a box opens nothing, so the click may run while the caller waits.
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                done = true;
                return;
            }
        });
        return done;
    });
    return answered ? 0 : -1;
}

extern "C" int EditorDriverClose(uint64_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return -1;
    }
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    // A user can close only a window that is on the screen.
    const bool viewable = Poll(20000, [&] {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)), nullptr);
        const bool mapped = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return mapped;
    });
    if (!viewable) {
        xcb_disconnect(connection);
        return -1;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Checked, so that the server has delivered the message before we hang up: a request still unprocessed
    // when its client disconnects is dropped.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, static_cast<xcb_window_t>(window),
                                           XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message)));
    const int result = error == nullptr ? 0 : -1;
    std::free(error);
    xcb_disconnect(connection);
    return result;
}

extern "C" int EditorDriverWaitGone(uint64_t window, int timeoutMs) {
    return Poll(timeoutMs,
                [&] {
                    bool gone = true;
                    OnUi([&] { gone = Window(window) == nullptr; });
                    return gone;
                })
               ? 0
               : -1;
}

extern "C" uint64_t EditorDriverForeignWindow(int x, int y, int width, int height) {
    // Kept for the life of the process, as a host's window would be.
    static xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) return 0;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, window);
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    std::free(reply);
    return window;
}
