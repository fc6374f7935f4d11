/*
 * Runs one editor window from its opening to its destruction and turns what the user did into an
 * EditorResult. Run opens the window and spins a local event loop; the window's callbacks start
 * the operations, which write RetVal and MailContentInfoOutput, and the window's destruction ends
 * the loop. Run then reads both members to build the answer. The host connection is watched only
 * while the window is open.
 */
#include "editor/EditorSession.h"

#include <memory>

#include <QEventLoop>
#include <QMessageBox>

#include <tolvtrace/TolvTrace.h>

#include "controller/FailureDescription.h"
#include "ui/MessageBoxes.h"
#include "ui/OffThread.h"
#include "ui/OwnerWindow.h"

namespace Skribol::Editor {
namespace {

constexpr std::int32_t ServerTimeoutSend = 6;

void Trace(const std::string& text, int line) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, line, __FILE__, "Skribol::Editor::EditorSession");
}

// An operation's failure is shown over its window and the operation gives `failed` instead; the call's
// result becomes FEHLER unless a later operation decides it.
template <class Result, class Operation>
Result Guarded(const char* where, const QPointer<MailEditor>& window,
               Globals::SendMailWithEditorRetVals& retVal, Result failed, Operation operation) noexcept {
    // The window and the result come in by reference, so the handler sees them as they are after
    // the operation ran, not as they were when it began.
    try {
        return operation();
    } catch (...) {
        retVal = Globals::FEHLER;
        const std::string description = FullFailureDescription(std::current_exception(), where);
        Trace("Fehler: " + description, __LINE__);
        try {
            // The QPointer turns null when the window is destroyed; a failure that comes after
            // that is only traced.
            if (!window.isNull()) Ui::ShowMessageBox(window, QMessageBox::Critical, "Fehler", description);
        } catch (...) {
            // The trace holds it.
        }
        return failed;
    }
}

}  // namespace

EditorSession::EditorSession(const Protocol::OpenRequest& request, HostLink& host)
    : request_(request), host_(host) {}

Protocol::EditorResult EditorSession::Run() {
    try {
        // Done before the window is built, so that whatever is traced while opening it already
        // follows the host's setting.
        host_.FollowHostTrace(request_.TraceOn);
        bool done = false;
        QEventLoop loop;
        OpenWindow([&] {
            done = true;
            loop.quit();
        });
        host_.Watch(true);
        // A quit() on a loop that is not running is lost. Were the window already gone here,
        // exec() would wait forever without the flag.
        if (!done) loop.exec();
    } catch (...) {
        Ui::ReportFailure(
            FullFailureDescription(std::current_exception(), "SendMailWithEditor.ShowMailEditor"));
        // Overrides what an operation may have written before, so no content is handed back with
        // the failure.
        RetVal = Globals::FEHLER;
        delete window_.data();
    }
    // The next bytes from the host are a new request for the caller to receive; the watch would
    // take them for an unexpected message and end the program.
    host_.Watch(false);
    Protocol::EditorResult result;
    result.RetVal = RetVal;
    // Content travels only with a sent or postponed mail, and such a result without content
    // becomes FEHLER. If Abbruch writes last, ABGEBROCHEN goes back without content even when an
    // earlier operation had stored some.
    if ((RetVal == Globals::GESENDET || RetVal == Globals::SPAETER_SENDEN) && MailContentInfoOutput)
        result.MailContentInfoOutput = MailContentInfoOutput->Clone();
    else if (RetVal == Globals::GESENDET || RetVal == Globals::SPAETER_SENDEN)
        result.RetVal = Globals::FEHLER;
    Trace("Editor geschlossen: Ergebnis " + std::to_string(result.RetVal), __LINE__);
    return result;
}

void EditorSession::OpenWindow(const std::function<void()>& finished) {
    MailEditor::RecipientSearch search;
    if (request_.HostSearch)
        search = [this](std::uintptr_t hwnd) { return host_.Search(hwnd); };
    else
        search = [this](std::uintptr_t hwnd) { return MailEditorDoEmpfaengerSuche(hwnd); };
    // The callbacks hold `this`, so the session must outlive the window. The local `search` is
    // captured by value because the window is still in use after this function has returned.
    auto editor = std::make_unique<MailEditor>(
        request_.Title,
        [this](const MailContentInfo& content) {
            return Guarded("SendMailWithEditor.MailEditorDoSend", window_, RetVal, false,
                           [&] { return MailEditorDoSend(content); });
        },
        [this](const MailContentInfo& content) {
            return Guarded("SendMailWithEditor.MailEditorDoSendLater", window_, RetVal, true,
                           [&] { return MailEditorDoSendLater(content); });
        },
        [this] { Abbruch(); }, [this] { AlleAbbrechen(); },
        [this, search](std::uintptr_t hwnd) {
            return Guarded("SendMailWithEditor.EmpfSuche", window_, RetVal, std::optional<std::string>(),
                           [&] { return search(hwnd); });
        },
        request_.EditorControlSettings, request_.MailContentInfoInput);
    if (!request_.MailContentInfoInput.HtmlMail) editor->SetFormattingEnabled(false);
    const Ui::OwnerWindow owner(request_.HwndOwner);
    owner.Centre(*editor);

    // The call ends with the window, not its close: a deferred delete may still be queued then.
    QObject::connect(editor.get(), &MailEditor::Closed, editor.get(), &QObject::deleteLater);
    // Set before the window is shown, so that an operation started by its first events already
    // finds the parent for its boxes.
    window_ = editor.get();
    editor->show();
    owner.MakeOwner(*editor);
    // Deleted by its own close from here on.
    MailEditor* shown = editor.release();
    // Connected last: if a step above throws, the unique_ptr deletes the window without reporting
    // it as finished.
    QObject::connect(shown, &QObject::destroyed, [finished] { finished(); });
}

bool EditorSession::MailEditorDoSend(const MailContentInfo& content) {
    std::string error;
    bool sent = false;
    // The window keeps painting and shows that it is busy while the mail goes out.
    Ui::RunOffUiThread(window_, [&] {
        sent = Varnok::SendMail::DoSendMail(request_.MailServerParams, content, error, ServerTimeoutSend);
    });
    // Both locals are written off the UI thread and read only once RunOffUiThread has returned.
    if (sent) {
        MailContentInfoOutput = content.Clone();
        RetVal = Globals::GESENDET;
        return true;
    }
    // The window can go away during the send. There is no box then, and RetVal keeps its earlier
    // value, such as ABGEBROCHEN written by Abbruch in the meantime.
    if (window_.isNull()) return false;
    Ui::ShowMessageBox(window_, QMessageBox::Critical, "Fehler beim Senden", error);
    RetVal = Globals::FEHLER;
    return false;
}

bool EditorSession::MailEditorDoSendLater(const MailContentInfo& content) {
    MailContentInfoOutput = content.Clone();
    Ui::ShowMessageBox(window_, QMessageBox::Information, "", "Email wird später verschickt");
    // Set after the box has returned. If showing it throws, Guarded writes FEHLER and the content
    // stored above does not reach the host.
    RetVal = Globals::SPAETER_SENDEN;
    return true;
}

void EditorSession::Abbruch() {
    RetVal = Globals::ABGEBROCHEN;
}

void EditorSession::AlleAbbrechen() {
    RetVal = Globals::ALLE_ABGEBROCHEN;
}

std::optional<std::string> EditorSession::MailEditorDoEmpfaengerSuche(std::uintptr_t /*hwnd*/) {
    Ui::ShowMessageBox(window_, QMessageBox::Warning, "",
                       "Die Funktion Empfaengersuche ist noch nicht implementiert");
    return std::string();
}

}  // namespace Skribol::Editor
