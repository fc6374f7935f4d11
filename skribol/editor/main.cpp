// The editor program: one editor window at a time for the libskribol that started it, which it talks to over
// the socket pair on descriptor 3 (on Windows the pipe whose handle is its argument). It waits idle for the
// next call for a minute at most, and ends when the library hangs up or its host ends.
#include <cstdio>
#include <string>

#include <QApplication>
#include <QMessageBox>

#include <tolvtrace/TolvTrace.h>

#include "editor/EditorSession.h"
#include "editor/HangUpWatch.h"
#include "editor/HostLink.h"
#include "editor/Startup.h"
#include "protocol/Codec.h"
#include "ui/MessageBoxes.h"
#include "ui/QtMessages.h"
#include "window/GermanQtTexts.h"

namespace {

constexpr int IdleMs = 60 * 1000;

void Trace(const std::string& text, int line) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, line, __FILE__, "skribol-editor");
}

int Serve(Skribol::Editor::HostLink& host) {
    using Skribol::Protocol::Kind;
    for (;;) {
        Skribol::Protocol::Frame frame;
        const auto received = host.Channel().Receive(frame, IdleMs);
        if (received == Skribol::Protocol::Received::Closed) return 0;
        if (received == Skribol::Protocol::Received::TimedOut) {
            Trace("Eine Minute ohne Aufruf: das Editorprogramm endet", __LINE__);
            return 0;
        }
        if (frame.kind == Kind::Open || frame.kind == Kind::FailureBox)
            host.Channel().Send(Kind::Accepted, {});
        switch (frame.kind) {
            case Kind::Open: {
                const auto request = Skribol::Protocol::DecodeOpen(frame.payload);
                Skribol::Editor::EditorSession session(request, host);
                const auto result = session.Run();
                host.Channel().Send(Kind::Result, Skribol::Protocol::EncodeResult(result));
                break;
            }
            case Kind::FailureBox: {
                const std::string description = Skribol::Protocol::DecodeFailureBox(frame.payload);
                host.Watch(true);
                Skribol::Ui::ShowMessageBox(nullptr, QMessageBox::Critical, "Fehler", description);
                host.Watch(false);
                host.Channel().Send(Kind::BoxConfirmed, {});
                break;
            }
            default: throw Skribol::Protocol::ProtocolError("unerwartete Nachricht vom Host");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto end = Skribol::Editor::TakeHostEnd(argc, argv);
    if (!end) {
        std::fputs("skribol-editor: wird von libskribol gestartet, nicht von Hand\n", stderr);
        return 2;
    }
    // Before the display is opened: a display that does not answer must not keep the program from its end.
    Skribol::Editor::EndOnHangUp(*end);
    Skribol::Editor::PrepareForToolkit();
    Skribol::Ui::RouteQtMessagesToTrace(false);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!Skribol::InstallGermanQtTexts(application))
        Trace("Die deutschen Texte von Qt wurden nicht gefunden: Qt zeigt seine englischen", __LINE__);
    Skribol::Editor::HostLink host(*end);
    try {
        return Serve(host);
    } catch (const std::exception& e) {
        Trace(std::string("Fehler: ") + e.what(), __LINE__);
        return 1;
    }
}
