/*
 * Exports the editor call over a C interface, in two forms that differ only in the send record
 * they take. Both run through one template, which converts the host's arguments, lets the
 * controller run the editor and hands the output back as a record. Exceptions from that work are
 * caught there, reported and turned into FEHLER, and the host's output pointer then stays null.
 */
#include <skribol/skribol.h>

#include <exception>
#include <new>

#include <varnok/boundary/NativeBoundary.h>

#include <tolvtrace/TolvTrace.h>

#include "controller/FailureDescription.h"
#include "controller/SendMailWithEditor.h"
#include "exports/HostSearch.h"
#include "process/FailureReport.h"

namespace {

// Both exports, with the send record of either form.
template <typename SendRecord>
std::int32_t EditorFrom(const char* Title, uintptr_t HwndOwner, const SendRecord* pMailServerParams,
                        const VarnokMailContentInfo* pMailContentInfoInput,
                        VarnokMailContentInfo** pMailContentInfoOutput,
                        const MailEditorControlSettings* pEditorControlSettings,
                        delEmpfSuche pFuncEmpfSuche) {
    using Skribol::Globals;
    // Checked first because the result would have nowhere to go: no other argument is read and no
    // editor is opened.
    if (pMailContentInfoOutput == nullptr) {
        Skribol::Process::ReportFailure("SendMailWithEditor: pMailContentInfoOutput ist null");
        return Globals::FEHLER;
    }
    *pMailContentInfoOutput = nullptr;
    std::int32_t result = Globals::FEHLER;
    try {
        const auto server = Varnok::Boundary::ReadRecord(pMailServerParams);
        const auto input = Varnok::Boundary::ReadRecord(pMailContentInfoInput);
        // Stays empty when the host passes no record, so the controller can tell missing settings
        // from settings that are all false.
        std::optional<Globals::MailEditorControlSettings> settings;
        if (pEditorControlSettings != nullptr) settings = Skribol::ReadSettings(*pEditorControlSettings);
        Skribol::RecipientSearch search;
        // A null function leaves search empty; wrapping it would give a callable that looks usable
        // but calls through null.
        if (pFuncEmpfSuche != nullptr) search = Skribol::WrapHostSearch(pFuncEmpfSuche);
        Varnok::SendMail::MailContentInfo output;
        result = Skribol::DoSendMailWithEditor(Varnok::Boundary::ReadHostString(Title), HwndOwner, server,
                                               input, output, settings, search);
        VarnokMailContentInfo* record = Varnok::Boundary::HandOutContentRecord(output);
        // Thrown to reach the handler below, so a missing record is reported like any other
        // failure.
        if (record == nullptr) throw std::bad_alloc();
        *pMailContentInfoOutput = record;
    } catch (...) {
        Skribol::Process::ReportFailure(
            Skribol::FullFailureDescription(std::current_exception(), "SendMailWithEditor"));
        // The controller's value may already be in result when handing out the record fails, so it
        // is overwritten.
        result = Globals::FEHLER;
    }
    return result;
}

}  // namespace

extern "C" SKRIBOL_API int32_t SKRIBOL_CALL SendMailWithEditor(
    const char* Title, uintptr_t HwndOwner, const VarnokMailServerParamsSend* pMailServerParams,
    const VarnokMailContentInfo* pMailContentInfoInput, VarnokMailContentInfo** pMailContentInfoOutput,
    const MailEditorControlSettings* pEditorControlSettings, delEmpfSuche pFuncEmpfSuche) {
    return EditorFrom(Title, HwndOwner, pMailServerParams, pMailContentInfoInput, pMailContentInfoOutput,
                      pEditorControlSettings, pFuncEmpfSuche);
}

extern "C" SKRIBOL_API int32_t SKRIBOL_CALL SendMailWithEditorEx(
    const char* Title, uintptr_t HwndOwner, const VarnokMailServerParamsSendEx* pMailServerParams,
    const VarnokMailContentInfo* pMailContentInfoInput, VarnokMailContentInfo** pMailContentInfoOutput,
    const MailEditorControlSettings* pEditorControlSettings, delEmpfSuche pFuncEmpfSuche) {
    return EditorFrom(Title, HwndOwner, pMailServerParams, pMailContentInfoInput, pMailContentInfoOutput,
                      pEditorControlSettings, pFuncEmpfSuche);
}
