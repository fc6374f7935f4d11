/*
 * Runs one mail editor call for the host: the input is checked, packed into a request and handed
 * to a separate editor program, and its result is turned into a return code and the caller's
 * output record. DoSendMailWithEditor makes a controller and passes everything to ShowMailEditor,
 * which keeps the result code and returned content in the controller's fields. Failures inside its
 * try block become FEHLER: those of the editor process go to the trace, others to a failure
 * report.
 */
#include "controller/SendMailWithEditor.h"

#include <stdexcept>

#include <tolvtrace/TolvTrace.h>

#include "controller/FailureDescription.h"
#include "process/EditorCall.h"
#include "process/EditorProcess.h"
#include "process/FailureReport.h"
#include "process/HostOwner.h"
#include "protocol/Bounds.h"
#include "ui/DisplayCheck.h"

namespace Skribol {
namespace {

// The line comes from the caller, since __LINE__ written in here would name this helper each time.
void Trace(const std::string& text, int line) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, line, __FILE__, "Skribol::SendMailWithEditor");
}

}  // namespace

Globals::SendMailWithEditorRetVals SendMailWithEditor::ShowMailEditor(
    const std::optional<std::string>& Title, std::uintptr_t HwndOwner,
    const std::optional<MailServerParamsSend>& MailServerParamsIn,
    const std::optional<MailContentInfo>& MailContentInfoInput, MailContentInfo& output,
    const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings,
    const RecipientSearch& EmpfSuche) {
    // Cleared ahead of the checks, so a call without input content leaves an empty record rather
    // than the caller's old values.
    output = MailContentInfo();
    try {
        MailServerParams = MailServerParamsIn;
        if (!MailContentInfoInput)
            throw std::invalid_argument("ShowMailEditor: MailContentInfoInput ist null");
        // From here on the output holds the input's content, which is what the caller gets back
        // after a cancel or a later failure.
        output = MailContentInfoInput->Clone();
        // A window would take minutes to open with it: refused with the field's name and its bound.
        if (auto beyond = Protocol::PrefillBeyondBounds(*MailContentInfoInput))
            throw std::length_error(*beyond);
        // Asked before any program starts: without a display Qt would end it at once.
        if (auto missing = Ui::MissingDisplay()) throw std::runtime_error(*missing);
        Protocol::OpenRequest request;
        request.Title = Title;
        request.HwndOwner = Process::OwnerForEditor(HwndOwner);
        request.TraceOn = Tolv::TOLV_TRACE::IsOn();
        request.MailServerParams = MailServerParams;
        request.MailContentInfoInput = *MailContentInfoInput;
        request.EditorControlSettings = EditorControlSettings;
        // Without the host's search the editor program uses its built-in one.
        request.HostSearch = static_cast<bool>(EmpfSuche);
        // The search goes along as a callable beside the request, which itself carries only the
        // flag that one exists.
        Protocol::EditorResult result = Process::RunEditor(request, EmpfSuche);
        RetVal = result.RetVal;
        MailContentInfoOutput = std::move(result.MailContentInfoOutput);
        // Only sending now or later takes over the edited content. With ABGEBROCHEN (3), or when
        // no content came back, the copy of the input stays.
        if ((RetVal == Globals::GESENDET || RetVal == Globals::SPAETER_SENDEN) && MailContentInfoOutput)
            output = MailContentInfoOutput->Clone();
    } catch (const Process::EditorProcessError& e) {
        // No window can tell it: the trace does.
        Trace(std::string("Fehler: ") + e.what(), __LINE__);
        RetVal = Globals::FEHLER;
    } catch (...) {
        // std::current_exception gives the failure only while it is being handled, so the
        // description is built inside this handler.
        Process::ReportFailure(
            FullFailureDescription(std::current_exception(), "SendMailWithEditor.ShowMailEditor"));
        RetVal = Globals::FEHLER;
    }
    // The code is traced as its number: SPAETER_SENDEN appears as 2.
    Trace("ShowMailEditor: Ergebnis " + std::to_string(RetVal), __LINE__);
    return RetVal;
}

Globals::SendMailWithEditorRetVals DoSendMailWithEditor(
    const std::optional<std::string>& Title, std::uintptr_t HwndOwner,
    const std::optional<Varnok::SendMail::MailServerParamsSend>& MailServerParams,
    const std::optional<Varnok::SendMail::MailContentInfo>& MailContentInfoInput,
    Varnok::SendMail::MailContentInfo& MailContentInfoOutput,
    const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings,
    const RecipientSearch& EmpfSuche) {
    // A new controller starts with FEHLER and empty fields, so nothing carries over from an
    // earlier call.
    SendMailWithEditor controller;
    return controller.ShowMailEditor(Title, HwndOwner, MailServerParams, MailContentInfoInput,
                                     MailContentInfoOutput, EditorControlSettings, EmpfSuche);
}

}  // namespace Skribol
