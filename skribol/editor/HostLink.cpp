/*
 * Speaks for the editor program to its host over one channel: it asks for recipient searches and
 * reports changes of the trace state. A lost or misbehaving connection leads to HostGone, which
 * ends the process. Mouse presses anywhere in the application pass through the event filter, which
 * has the trace state compared afterwards.
 */
#include "editor/HostLink.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <tolvtrace/TolvTrace.h>

#include "protocol/Codec.h"

namespace Skribol::Editor {
namespace {

void Trace(const std::string& text, int line) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, line, __FILE__, "Skribol::Editor::HostLink");
}

}  // namespace

HostLink::HostLink(Protocol::EndHandle end)
    : channel_(end), watch_(end, [](const char* why) { HostGone(why); }) {
    // The filter sits on the application object, which must therefore exist before a HostLink is
    // made.
    QCoreApplication::instance()->installEventFilter(this);
}

void HostLink::HostGone(const char* why) {
    Trace(std::string(why) + ": das Editorprogramm endet", __LINE__);
    // Nothing of this process is left to finish for anyone: the display server takes its windows away.
    std::_Exit(0);
}

void HostLink::Watch(bool on) {
    watch_.SetEnabled(on);
}

std::optional<std::string> HostLink::Search(std::uintptr_t hwnd) {
    try {
        // Blocks the calling thread until the next frame arrives; anything but a SearchAnswer ends
        // the program. HostGone does not return, so no path falls out without a value.
        channel_.Send(Protocol::Kind::SearchRequest, Protocol::EncodeSearchRequest(hwnd));
        Protocol::Frame frame;
        if (channel_.Receive(frame) != Protocol::Received::Frame) HostGone("Host waehrend der Suche beendet");
        if (frame.kind != Protocol::Kind::SearchAnswer) HostGone("Host antwortet nicht auf die Suche");
        return Protocol::DecodeSearchAnswer(frame.payload);
    } catch (const Protocol::ProtocolError& e) {
        Trace(std::string("Suche: ") + e.what(), __LINE__);
        HostGone("Verbindung zum Host gestoert");
    }
}

void HostLink::FollowHostTrace(bool on) {
    // SWITCH only toggles, so it is called just when the states differ.
    if (Tolv::TOLV_TRACE::IsOn() != on) Tolv::TOLV_TRACE::SWITCH();
    // Remembered as the baseline, so the host is not told of the state it set itself.
    traceOn_ = Tolv::TOLV_TRACE::IsOn();
}

bool HostLink::eventFilter(QObject* watched, QEvent* event) {
    // The gesture is a press; its handler has run once the event is through.
    if (event->type() == QEvent::MouseButtonPress) QTimer::singleShot(0, this, [this] { ReportTrace(); });
    return QObject::eventFilter(watched, event);
}

void HostLink::ReportTrace() {
    const bool on = Tolv::TOLV_TRACE::IsOn();
    // Most presses change nothing. Going from off to on sends one message, and the next press
    // finds both values equal.
    if (on == traceOn_) return;
    traceOn_ = on;
    try {
        channel_.Send(Protocol::Kind::TraceState, Protocol::EncodeTraceState(on));
    } catch (const Protocol::ProtocolError&) {
        HostGone("Host nicht erreichbar");
    }
}

}  // namespace Skribol::Editor
