/*
 * Decides from three environment variables whether an X11 server is needed, and if so proves by a
 * short trial connection that it answers.
 */
#include "ui/DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace Skribol::Ui {
namespace {

// An unset variable and one set to nothing give the same empty view, so callers test only empty().
std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

std::optional<std::string> MissingDisplay() {
    const auto platform = Environment("QT_QPA_PLATFORM");
    const auto display = Environment("DISPLAY");
    const auto wayland = Environment("WAYLAND_DISPLAY");
    if (platform.empty() && display.empty() && wayland.empty())
        return "Keine Anzeige: weder DISPLAY noch WAYLAND_DISPLAY noch QT_QPA_PLATFORM ist gesetzt";
    // Qt would take X11 here and end the process when the server does not answer.
    const bool x11 = platform.starts_with("xcb") || (platform.empty() && wayland.empty());
    if (!x11) return std::nullopt;
    // xcb_connect never returns null: a failed attempt still yields an object that carries the
    // error and must be disconnected.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) return "Keine Verbindung zur X11-Anzeige \"" + std::string(display) + "\"";
    return std::nullopt;
}

}  // namespace Skribol::Ui
