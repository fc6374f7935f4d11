#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QPointer>

#include <varnok/records/SendMail.h>

#include "controller/Globals.h"
#include "window/MailEditor.h"

namespace Skribol {

// One editor call: runs the window on the user-interface thread and supplies the operations behind its
// buttons. Its fields are written on that thread and read by the caller only after the window is gone.
class SendMailWithEditor {
  public:
    using MailContentInfo = Varnok::SendMail::MailContentInfo;
    using MailServerParamsSend = Varnok::SendMail::MailServerParamsSend;
    using RecipientSearch = MailEditor::RecipientSearch;

    std::optional<MailServerParamsSend> MailServerParams;
    std::optional<MailContentInfo> MailContentInfoOutput;
    Globals::SendMailWithEditorRetVals RetVal = Globals::FEHLER;

    // Opens the window and returns when it has been closed and destroyed; `output` then holds the final
    // content.
    Globals::SendMailWithEditorRetVals ShowMailEditor(
        const std::optional<std::string>& Title, std::uintptr_t HwndOwner,
        const std::optional<MailServerParamsSend>& MailServerParamsIn,
        const std::optional<MailContentInfo>& MailContentInfoInput, MailContentInfo& output,
        const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings,
        const RecipientSearch& EmpfSuche = {});

    bool MailEditorDoSend(const MailContentInfo& content);
    bool MailEditorDoSendLater(const MailContentInfo& content);
    void Abbruch();
    void AlleAbbrechen();
    std::optional<std::string> MailEditorDoEmpfaengerSuche(std::uintptr_t hwnd);

  private:
    void OpenWindow(const std::optional<std::string>& Title, std::uintptr_t HwndOwner,
                    const MailContentInfo& MailContentInfoInput,
                    const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings,
                    const RecipientSearch& EmpfSuche, const std::function<void()>& finished);

    // The open window, as the parent of the controller's boxes; touched on the UI thread only.
    QPointer<MailEditor> window_;
};

// The library's entry on record level: a new controller for each call.
Globals::SendMailWithEditorRetVals DoSendMailWithEditor(
    const std::optional<std::string>& Title, std::uintptr_t HwndOwner,
    const std::optional<Varnok::SendMail::MailServerParamsSend>& MailServerParams,
    const std::optional<Varnok::SendMail::MailContentInfo>& MailContentInfoInput,
    Varnok::SendMail::MailContentInfo& MailContentInfoOutput,
    const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings,
    const MailEditor::RecipientSearch& EmpfSuche = {});

}  // namespace Skribol
