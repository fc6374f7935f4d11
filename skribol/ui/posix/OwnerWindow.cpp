/*
 * Places the editor over a foreign X11 window and marks it transient for that window, using Qt's
 * own xcb connection. Both steps ask the server for the owner's geometry first, which doubles as
 * the test that the id still names a window. An id of 0 means no owner and ends either step
 * without a trace.
 */
#include "ui/OwnerWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <QGuiApplication>
#include <QRect>
#include <QWidget>

#include <tolvtrace/TolvTrace.h>

namespace Skribol::Ui {
namespace {

void Trace(const std::string& text) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, __LINE__, __FILE__, "Skribol::OwnerWindow");
}

// Null when Qt runs on a platform other than X11, such as Wayland. The connection belongs to Qt
// and must not be disconnected here.
xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

struct FreeReply {
    void operator()(void* reply) const {
        std::free(reply);  // NOLINT(cppcoreguidelines-no-malloc): xcb's replies
    }
};

// The owner's frame on the screen, in root coordinates.
std::optional<QRect> OwnerGeometry(xcb_connection_t* connection, xcb_window_t owner) {
    // No error pointer is passed, so a bad window id shows only as a null reply.
    std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, owner), nullptr));
    if (!geometry) return std::nullopt;
    // The x and y of the geometry reply are relative to the parent, often a window manager's
    // frame, so the owner's corner 0,0 is translated to the root instead.
    std::unique_ptr<xcb_translate_coordinates_reply_t, FreeReply> origin(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, owner, geometry->root, 0, 0), nullptr));
    if (!origin) return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

}  // namespace

void OwnerWindow::Centre(QWidget& editor) const {
    if (owner_ == 0) return;
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) {
        Trace("Besitzerfenster " + std::to_string(owner_) + " ausgelassen: die Plattform \"" +
              QGuiApplication::platformName().toStdString() + "\" kennt keine fremden Fenster-Ids");
        return;
    }
    const auto geometry = OwnerGeometry(connection, static_cast<xcb_window_t>(owner_));
    if (!geometry) {
        Trace("Besitzerfenster " + std::to_string(owner_) + " nicht gefunden: das Fenster oeffnet frei");
        return;
    }
    const QSize size = editor.size();
    // An owner at x 100 and 800 wide with an editor 600 wide gives 100 + (800 - 600) / 2 = 200. A
    // wider editor makes the difference negative and sticks out equally on both sides.
    editor.move(geometry->x() + (geometry->width() - size.width()) / 2,
                geometry->y() + (geometry->height() - size.height()) / 2);
}

void OwnerWindow::MakeOwner(QWidget& editor) const {
    if (owner_ == 0) return;
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) return;
    const auto owner = static_cast<xcb_window_t>(owner_);
    // An id that names no window is not written: the window manager would see an owner that is not there.
    if (!OwnerGeometry(connection, owner)) {
        Trace("Besitzerfenster " + std::to_string(owner_) + " nicht gefunden: kein WM_TRANSIENT_FOR gesetzt");
        return;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(editor.winId()),
                        XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
    // xcb only queues the request, and no reply is awaited here that would push it out.
    xcb_flush(connection);
}

}  // namespace Skribol::Ui
