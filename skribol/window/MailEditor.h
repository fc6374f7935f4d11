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
class QMouseEvent;
class QPushButton;
class QShowEvent;

namespace RTFEditor {
class RTFBox;
}

namespace Skribol {

class AttachmentList;
class AttachmentListBox;
class SingleLineTextBox;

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

    // The modifiers of the trace gesture: Alt and Ctrl, nothing else.
    static constexpr Qt::KeyboardModifiers AltGr{Qt::AltModifier | Qt::ControlModifier};
    static constexpr int InitialWidth = 717;   // 716.75
    static constexpr int InitialHeight = 669;  // 668.564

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
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void btnSenden_Click();
    void btnSpaeterSenden_Click();
    void btnAbbrechen_Click();
    void btnAlleAbbrechen_Click();
    void btnAn_Click();
    void btnCC_Click();
    void btnBCC_Click();

  private:
    // Builds the controls in the order of the layout and lays them out (MailEditorLayout.cpp).
    void BuildControls();
    QWidget* BuildTopBar();
    QWidget* BuildAddressBlock();
    void Window_Initialized();
    void Window_Closed();
    void Window_PreviewMouseLeftButtonDown(const QMouseEvent& event);
    // Where typing goes when the window opens: the first empty address box that takes input, else the
    // end of the body. Never a button, where a space would act.
    void FocusOpeningControl();

    void ApplyEditorControlSettings(
        const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings);
    void SetMailContentInfo(const std::optional<MailContentInfo>& MailContentIn);
    void SetAttachment(const QString& FileName, const QString& FullFileName);
    void AppendRecipients(SingleLineTextBox* box);
    // Runs one action button's steps; a second action while one runs is ignored.
    void RunAction(const std::function<bool()>& action);

    QPushButton* btnSenden = nullptr;
    QPushButton* btnSpaeterSenden = nullptr;
    QPushButton* btnAbbrechen = nullptr;
    QPushButton* btnAlleAbbrechen = nullptr;
    QCheckBox* chkEmpangsbestätigung = nullptr;
    QComboBox* cmbWichtigkeit = nullptr;
    QPushButton* btnAn = nullptr;
    SingleLineTextBox* txtAn = nullptr;
    QPushButton* btnCC = nullptr;
    SingleLineTextBox* txtCC = nullptr;
    QPushButton* btnBCC = nullptr;
    SingleLineTextBox* txtBcc = nullptr;
    AttachmentList* attachmentList = nullptr;
    AttachmentListBox* lstAttachments = nullptr;
    QPushButton* btnAddAttachment = nullptr;
    QPushButton* btnDelAttachment = nullptr;
    SingleLineTextBox* txtBetreff = nullptr;
    RTFEditor::RTFBox* rtfBox = nullptr;

    bool bDialogResult = false;
    std::optional<std::string> From = std::string();
    bool HtmlMail = false;
    bool formattingEnabled_ = true;
    SendOperation doSend_;
    SendOperation doSendLater_;
    RecipientSearch doEmpfaengerSsuche_;
    CancelOperation doAbbruch_;
    CancelOperation doAlleAbbrechen_;

    bool initialized_ = false;
    bool closed_ = false;
    bool actionRunning_ = false;
    bool closeRequested_ = false;
    bool shown_ = false;
};

}  // namespace Skribol
