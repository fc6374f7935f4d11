#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QPointer>

#include "editor/HostLink.h"
#include "protocol/Messages.h"
#include "window/MailEditor.h"

namespace Skribol::Editor {

// One editor call in the editor program: builds the window, supplies the operations behind its buttons and
// runs the event loop until the window is gone. Boxes are modal to the window: it is the only one here.
class EditorSession {
  public:
    using MailContentInfo = Varnok::SendMail::MailContentInfo;

    EditorSession(const Protocol::OpenRequest& request, HostLink& host);

    Protocol::EditorResult Run();

    // Written by the operations; the last one counts.
    std::optional<MailContentInfo> MailContentInfoOutput;
    Globals::SendMailWithEditorRetVals RetVal = Globals::FEHLER;

    bool MailEditorDoSend(const MailContentInfo& content);
    bool MailEditorDoSendLater(const MailContentInfo& content);
    void Abbruch();
    void AlleAbbrechen();
    std::optional<std::string> MailEditorDoEmpfaengerSuche(std::uintptr_t hwnd);

  private:
    void OpenWindow(const std::function<void()>& finished);

    const Protocol::OpenRequest& request_;
    HostLink& host_;
    QPointer<MailEditor> window_;
};

}  // namespace Skribol::Editor
