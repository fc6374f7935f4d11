#include "controller/SendMailWithEditor.h"

#include <memory>
#include <stdexcept>

#include <QMessageBox>

#include <tolvtrace/TolvTrace.h>

#include "controller/FailureDescription.h"
#include "ui/MessageBoxes.h"
#include "ui/OffThread.h"
#include "ui/OwnerWindow.h"
#include "ui/UiThread.h"

namespace Skribol {
namespace {

constexpr std::int32_t ServerTimeoutSend = 6;

void Trace(const std::string& text, int line) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, line, __FILE__, "Skribol::SendMailWithEditor");
}

// An operation's failure stays on the UI thread: it is shown over its window and the operation gives
// `failed` instead; the call's result becomes FEHLER unless a later operation decides it.
template <class Result, class Operation>
Result Guarded(const char* where, const QPointer<MailEditor>& window,
               Globals::SendMailWithEditorRetVals& retVal, Result failed, Operation operation) noexcept {
    try {
        return operation();
    } catch (...) {
        retVal = Globals::FEHLER;
        const std::string description = FullFailureDescription(std::current_exception(), where);
        Trace("Fehler: " + description, __LINE__);
        try {
            if (!window.isNull()) Ui::ShowMessageBox(window, QMessageBox::Critical, "Fehler", description);
        } catch (...) {
            // The trace holds it.
        }
        return failed;
    }
}

}  // namespace

Globals::SendMailWithEditorRetVals SendMailWithEditor::ShowMailEditor(
    const std::optional<std::string>& Title, std::uintptr_t HwndOwner,
    const std::optional<MailServerParamsSend>& MailServerParamsIn,
    const std::optional<MailContentInfo>& MailContentInfoInput, MailContentInfo& output,
    const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings,
    const RecipientSearch& EmpfSuche) {
    output = MailContentInfo();
    try {
        MailServerParams = MailServerParamsIn;
        if (!MailContentInfoInput)
            throw std::invalid_argument("ShowMailEditor: MailContentInfoInput ist null");
        output = MailContentInfoInput->Clone();
        RecipientSearch search = EmpfSuche;
        if (!search) search = [this](std::uintptr_t hwnd) { return MailEditorDoEmpfaengerSuche(hwnd); };
        if (auto missing = Ui::EnsureApplication()) throw std::runtime_error(*missing);
        Ui::RunAndWait([&](const Ui::Finished& finished) {
            OpenWindow(Title, HwndOwner, *MailContentInfoInput, EditorControlSettings, search, finished);
        });
        if ((RetVal == Globals::GESENDET || RetVal == Globals::SPAETER_SENDEN) && MailContentInfoOutput)
            output = MailContentInfoOutput->Clone();
    } catch (...) {
        Ui::ReportFailure(
            FullFailureDescription(std::current_exception(), "SendMailWithEditor.ShowMailEditor"));
        RetVal = Globals::FEHLER;
    }
    Ui::RegisterExitHandler();
    Trace("ShowMailEditor: Ergebnis " + std::to_string(RetVal), __LINE__);
    return RetVal;
}

void SendMailWithEditor::OpenWindow(
    const std::optional<std::string>& Title, std::uintptr_t HwndOwner,
    const MailContentInfo& MailContentInfoInput,
    const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings,
    const RecipientSearch& EmpfSuche, const std::function<void()>& finished) {
    auto editor = std::make_unique<MailEditor>(
        Title,
        [this](const MailContentInfo& content) {
            return Guarded("SendMailWithEditor.MailEditorDoSend", window_, RetVal, false,
                           [&] { return MailEditorDoSend(content); });
        },
        [this](const MailContentInfo& content) {
            return Guarded("SendMailWithEditor.MailEditorDoSendLater", window_, RetVal, true,
                           [&] { return MailEditorDoSendLater(content); });
        },
        [this] { Abbruch(); }, [this] { AlleAbbrechen(); },
        [this, EmpfSuche](std::uintptr_t hwnd) {
            return Guarded("SendMailWithEditor.EmpfSuche", window_, RetVal, std::optional<std::string>(),
                           [&] { return EmpfSuche(hwnd); });
        },
        EditorControlSettings, MailContentInfoInput);
    // The editor is one window among the application's, never the one whose closing ends it.
    editor->setAttribute(Qt::WA_QuitOnClose, false);
    if (!MailContentInfoInput.HtmlMail) editor->SetFormattingEnabled(false);
    const Ui::OwnerWindow owner(HwndOwner);
    owner.Centre(*editor);
    Ui::PaintBeforeShowing(*editor);

    // The caller waits for the window's end, not its close: a deferred delete may still be queued then.
    QObject::connect(editor.get(), &MailEditor::Closed, editor.get(), &QObject::deleteLater);
    window_ = editor.get();
    editor->show();
    owner.MakeOwner(*editor);
    // Deleted by its own close from here on.
    MailEditor* shown = editor.release();
    QObject::connect(shown, &QObject::destroyed, [finished] { finished(); });
    // Showing made Qt register exit-time destructors of its own; ours must run before them.
    Ui::RegisterExitHandler();
}

bool SendMailWithEditor::MailEditorDoSend(const MailContentInfo& content) {
    std::string error;
    bool sent = false;
    // The send may take the whole time-out; every other editor stays usable meanwhile.
    Ui::RunOffUiThread(window_, [&] {
        sent = Varnok::SendMail::DoSendMail(MailServerParams, content, error, ServerTimeoutSend);
    });
    if (sent) {
        MailContentInfoOutput = content.Clone();
        RetVal = Globals::GESENDET;
        return true;
    }
    // Gone while the mail went out: the process is ending, and no box can stand over the window.
    if (window_.isNull()) return false;
    Ui::ShowMessageBox(window_, QMessageBox::Critical, "Fehler beim Senden", error);
    RetVal = Globals::FEHLER;
    return false;
}

bool SendMailWithEditor::MailEditorDoSendLater(const MailContentInfo& content) {
    MailContentInfoOutput = content.Clone();
    Ui::ShowMessageBox(window_, QMessageBox::Information, "", "Email wird später verschickt");
    RetVal = Globals::SPAETER_SENDEN;
    return true;
}

void SendMailWithEditor::Abbruch() {
    RetVal = Globals::ABGEBROCHEN;
}

void SendMailWithEditor::AlleAbbrechen() {
    RetVal = Globals::ALLE_ABGEBROCHEN;
}

std::optional<std::string> SendMailWithEditor::MailEditorDoEmpfaengerSuche(std::uintptr_t /*hwnd*/) {
    Ui::ShowMessageBox(window_, QMessageBox::Warning, "",
                       "Die Funktion Empfaengersuche ist noch nicht implementiert");
    return std::string();
}

Globals::SendMailWithEditorRetVals DoSendMailWithEditor(
    const std::optional<std::string>& Title, std::uintptr_t HwndOwner,
    const std::optional<Varnok::SendMail::MailServerParamsSend>& MailServerParams,
    const std::optional<Varnok::SendMail::MailContentInfo>& MailContentInfoInput,
    Varnok::SendMail::MailContentInfo& MailContentInfoOutput,
    const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings,
    const MailEditor::RecipientSearch& EmpfSuche) {
    SendMailWithEditor controller;
    return controller.ShowMailEditor(Title, HwndOwner, MailServerParams, MailContentInfoInput,
                                     MailContentInfoOutput, EditorControlSettings, EmpfSuche);
}

}  // namespace Skribol
