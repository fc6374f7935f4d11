#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <varnok/records/SendMail.h>

#include "controller/Globals.h"

namespace Skribol {

// The host's recipient search: called with the editor window's native handle; an absent result counts as
// empty.
using RecipientSearch = std::function<std::optional<std::string>(std::uintptr_t hwnd)>;

// One editor call, on the host's side: the window and everything it triggers run in an editor program of
// their own, which this controller starts (or takes idle) and serves until it hands back the result. The
// host's recipient search runs here, on the calling thread.
class SendMailWithEditor {
  public:
    using MailContentInfo = Varnok::SendMail::MailContentInfo;
    using MailServerParamsSend = Varnok::SendMail::MailServerParamsSend;

    std::optional<MailServerParamsSend> MailServerParams;
    std::optional<MailContentInfo> MailContentInfoOutput;
    Globals::SendMailWithEditorRetVals RetVal = Globals::FEHLER;

    // Opens the window and returns when it has been closed; `output` then holds the final content.
    Globals::SendMailWithEditorRetVals ShowMailEditor(
        const std::optional<std::string>& Title, std::uintptr_t HwndOwner,
        const std::optional<MailServerParamsSend>& MailServerParamsIn,
        const std::optional<MailContentInfo>& MailContentInfoInput, MailContentInfo& output,
        const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings,
        const RecipientSearch& EmpfSuche = {});
};

// The library's entry on record level: a new controller for each call.
Globals::SendMailWithEditorRetVals DoSendMailWithEditor(
    const std::optional<std::string>& Title, std::uintptr_t HwndOwner,
    const std::optional<Varnok::SendMail::MailServerParamsSend>& MailServerParams,
    const std::optional<Varnok::SendMail::MailContentInfo>& MailContentInfoInput,
    Varnok::SendMail::MailContentInfo& MailContentInfoOutput,
    const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings,
    const RecipientSearch& EmpfSuche = {});

}  // namespace Skribol
