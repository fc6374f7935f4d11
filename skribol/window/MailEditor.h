#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include <varnok/records/SendMail.h>

#include "controller/Globals.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace RTFEditor {
class RTFBox;
}

namespace Skribol {

// The window in which the user completes one prefilled mail. It decides no outcome: it calls the
// operations it was built with.
class MailEditor : public QWidget {
    Q_OBJECT

  public:
    using MailContentInfo = Varnok::SendMail::MailContentInfo;
    // An empty function stands for an absent operation.
    using SendOperation = std::function<bool(const MailContentInfo&)>;
    using CancelOperation = std::function<void()>;
    // Called with the window's native handle; an absent result counts as empty.
    using RecipientSearch = std::function<std::optional<std::string>(std::uintptr_t hwnd)>;

    MailEditor(const std::optional<std::string>& title, SendOperation doSend, SendOperation doSendLater,
               CancelOperation doAbbruch, CancelOperation doAlleAbbrechen, RecipientSearch doEmpfaengerSuche,
               const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings,
               const std::optional<MailContentInfo>& MailContentIn, QWidget* parent = nullptr);
    ~MailEditor() override;

    [[nodiscard]] const SendOperation& DoSend() const { return doSend_; }
    [[nodiscard]] const SendOperation& DoSendLater() const { return doSendLater_; }
    [[nodiscard]] const RecipientSearch& DoEmpfaengerSsuche() const { return doEmpfaengerSsuche_; }
    [[nodiscard]] const CancelOperation& DoAbbruch() const { return doAbbruch_; }
    [[nodiscard]] const CancelOperation& DoAlleAbbrechen() const { return doAlleAbbrechen_; }

    [[nodiscard]] bool FormattingEnabled() const { return formattingEnabled_; }
    void SetFormattingEnabled(bool enabled);

    // The native handle, 0 while the window has no native window.
    [[nodiscard]] std::uintptr_t Hwnd() const;

    [[nodiscard]] MailContentInfo GetMailContentInfo() const;

  signals:
    // After the window's own closed handling (DoAbbruch for a close without a button).
    void Closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Filled in by the window's implementation: controls under their member names, handlers, fields.
    bool bDialogResult = false;
    std::optional<std::string> From;
    bool HtmlMail = false;
    bool formattingEnabled_ = true;
    SendOperation doSend_;
    SendOperation doSendLater_;
    RecipientSearch doEmpfaengerSsuche_;
    CancelOperation doAbbruch_;
    CancelOperation doAlleAbbrechen_;
};

}  // namespace Skribol
