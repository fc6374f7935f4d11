/*
 * Empties the title properties of an X11 window whose Qt title is empty. Where Qt offers no X11
 * connection, as under Wayland, nothing is done.
 */
#include "window/EmptyCaption.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <QWidget>

namespace Skribol {
namespace {

struct FreeReply {
    void operator()(void* reply) const {
        std::free(reply);  // NOLINT(cppcoreguidelines-no-malloc): xcb's replies
    }
};

xcb_atom_t Atom(xcb_connection_t* connection, const char* name, std::uint16_t length) {
    // The 0 asks the server to create a missing atom. A failed request gives a null reply and so
    // XCB_ATOM_NONE.
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, length, name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

void KeepCaptionEmpty(QWidget& window) {
    if (!window.windowTitle().isEmpty()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t netWmName = Atom(connection, "_NET_WM_NAME", 12);
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING", 11);
    if (netWmName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmName, utf8, 8, 0, nullptr);
    // WM_NAME is the older title property; its atoms are predefined and need no lookup.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    // xcb only queues the changes above until they are flushed.
    xcb_flush(connection);
}

}  // namespace Skribol
