/*
 * Runs the life of one mail window: it fills the controls from the host's record, reads them back
 * into a new record and passes that to the host's operations. The action buttons go through
 * RunAction, which keeps a second action or a close from cutting into a running operation and then
 * closes the window if the action says so. closeEvent ends the window once and calls the cancel
 * operation unless an action has already settled the outcome. bDialogResult, closed_,
 * actionRunning_ and closeRequested_ carry that state between them.
 */
#include "window/MailEditor.h"

#include <array>
#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTextEdit>
#include <QWindow>

#include <rtfeditor/RTFBox.h>
#include <tolvtrace/TolvTrace.h>

#include "window/AttachmentList.h"
#include "window/AttachmentListBox.h"
#include "window/SingleLineTextBox.h"

namespace Skribol {
namespace {

constexpr qreal DisabledOpacity = 0.3;
// Just these four are compared; Qt can report further modifiers, such as the keypad's, that would
// spoil an exact match with AltGr.
constexpr Qt::KeyboardModifiers GestureModifiers{Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                                 Qt::MetaModifier};

// Absent and empty text count the same, so neither overwrites what a control already holds.
bool IsPresentText(const std::optional<std::string>& text) {
    return text.has_value() && !text->empty();
}

// The control owns its effect and deletes the old one when another, or null, is set, so repeated
// calls do not pile effects up.
void SetOpacity(QWidget* control, qreal opacity) {
    if (opacity >= 1.0) {
        control->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(control);
    effect->setOpacity(opacity);
    control->setGraphicsEffect(effect);
}

// Strips the ends alone: ";;a;;b;" becomes "a;;b", and a text of nothing but semicolons becomes
// empty.
QString WithoutOuterSemicolons(QString text) {
    qsizetype first = 0;
    while (first < text.size() && text.at(first) == QChar(u';')) ++first;
    text.remove(0, first);
    while (text.endsWith(QChar(u';'))) text.chop(1);
    return text;
}

}  // namespace

MailEditor::MailEditor(const std::optional<std::string>& title, SendOperation doSend,
                       SendOperation doSendLater, CancelOperation doAbbruch, CancelOperation doAlleAbbrechen,
                       RecipientSearch doEmpfaengerSuche,
                       const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings,
                       const std::optional<MailContentInfo>& MailContentIn, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    // Has to come first: the control pointers used below are null until the controls are built.
    BuildControls();
    connect(btnSenden, &QPushButton::clicked, this, &MailEditor::btnSenden_Click);
    connect(btnSpaeterSenden, &QPushButton::clicked, this, &MailEditor::btnSpaeterSenden_Click);
    connect(btnAbbrechen, &QPushButton::clicked, this, &MailEditor::btnAbbrechen_Click);
    connect(btnAlleAbbrechen, &QPushButton::clicked, this, &MailEditor::btnAlleAbbrechen_Click);
    connect(btnAn, &QPushButton::clicked, this, &MailEditor::btnAn_Click);
    connect(btnCC, &QPushButton::clicked, this, &MailEditor::btnCC_Click);
    connect(btnBCC, &QPushButton::clicked, this, &MailEditor::btnBCC_Click);

    doSend_ = std::move(doSend);
    doSendLater_ = std::move(doSendLater);
    doAbbruch_ = std::move(doAbbruch);
    doAlleAbbrechen_ = std::move(doAlleAbbrechen);
    doEmpfaengerSsuche_ = std::move(doEmpfaengerSuche);

    // The subject is checked with the body's spelling; the address boxes are not checked.
    txtBetreff->EnableSpelling(rtfBox->Spelling());

    if (IsPresentText(title)) setWindowTitle(QString::fromStdString(*title));
    ApplyEditorControlSettings(EditorControlSettings);
    SetMailContentInfo(MailContentIn);
    // Files and images dropped or pasted on the body become attachments.
    connect(rtfBox, &RTFEditor::RTFBox::FilesGiven, attachmentList, &AttachmentList::AddFiles);
    connect(rtfBox, &RTFEditor::RTFBox::ImageGiven, attachmentList, &AttachmentList::AttachImage);
    // Read after SetMailContentInfo, because its prefill may have made the list read-only; the
    // body then has to refuse files too.
    rtfBox->SetAcceptsFiles(!attachmentList->IsReadOnly());
    // Known before the window shows, so that it is centred at the size it opens with.
    resize(size().expandedTo(minimumSizeHint()));
}

MailEditor::~MailEditor() = default;

void MailEditor::Window_Initialized() {
    initialized_ = true;
    rtfBox->SetFormattingEnabled(formattingEnabled_);
}

// Before Window_Initialized the value is merely stored; that method hands it to the body, so a
// setting made early is not lost.
void MailEditor::SetFormattingEnabled(bool enabled) {
    formattingEnabled_ = enabled;
    if (initialized_) rtfBox->SetFormattingEnabled(enabled);
}

std::uintptr_t MailEditor::Hwnd() const {
    // winId() would create a native window where there is none, so the attribute is tested first.
    // A closed window gives 0 as well.
    if (closed_ || !testAttribute(Qt::WA_WState_Created)) return 0;
    return static_cast<std::uintptr_t>(winId());
}

void MailEditor::ApplyEditorControlSettings(
    const std::optional<Globals::MailEditorControlSettings>& EditorControlSettings) {
    if (!EditorControlSettings) return;
    const Globals::MailEditorControlSettings& settings = *EditorControlSettings;
    // A recipient button and its box share one flag, so a line is switched as a whole. Without
    // settings the controls stay as they were built.
    const std::array<std::pair<QPushButton*, bool>, 3> buttons{
        {{btnAn, settings.BtnToActive}, {btnCC, settings.BtnCCActive}, {btnBCC, settings.BtnBCCActive}}};
    const std::array<std::pair<SingleLineTextBox*, bool>, 3> boxes{
        {{txtAn, settings.BtnToActive}, {txtCC, settings.BtnCCActive}, {txtBcc, settings.BtnBCCActive}}};
    for (const auto& [button, active] : buttons) button->setEnabled(active);
    for (const auto& [button, active] : buttons) SetOpacity(button, active ? 1.0 : DisabledOpacity);
    for (const auto& [box, active] : boxes) box->setEnabled(active);
    // Collapsed: hidden widgets take no room in the layout.
    btnSpaeterSenden->setVisible(settings.BtnSendLaterVisible);
    btnAlleAbbrechen->setVisible(settings.BtnAlleAbbrechenVisible);
}

void MailEditor::SetMailContentInfo(const std::optional<MailContentInfo>& MailContentIn) {
    if (!MailContentIn) return;
    const MailContentInfo& content = *MailContentIn;
    // From and HtmlMail are not shown in a control; they are kept here so that GetMailContentInfo
    // can return them unchanged.
    From = content.From;
    HtmlMail = content.HtmlMail;
    const std::array<std::pair<SingleLineTextBox*, const std::optional<std::string>*>, 4> texts{
        {{txtAn, &content.To}, {txtCC, &content.CC}, {txtBcc, &content.BCC}, {txtBetreff, &content.Subject}}};
    for (const auto& [box, text] : texts) {
        if (IsPresentText(*text)) box->SetText(QString::fromStdString(**text));
    }
    chkEmpangsbestätigung->setChecked(content.Emfangsbestaetigung);
    // Other values leave the current choice alone; passing on -1, for example, would clear the
    // selection, and the collected record would then carry -1.
    if (content.Wichtigkeit >= 0 && content.Wichtigkeit <= 2)
        cmbWichtigkeit->setCurrentIndex(content.Wichtigkeit);
    if (IsPresentText(content.TextBody)) rtfBox->SetText(QString::fromStdString(*content.TextBody));
    attachmentList->Prefill(content);
}

void MailEditor::SetAttachment(const QString& FileName, const QString& FullFileName) {
    attachmentList->SetAttachment(FileName, FullFileName);
}

MailEditor::MailContentInfo MailEditor::GetMailContentInfo() const {
    MailContentInfo content;
    content.From = From;
    content.HtmlMail = HtmlMail;
    // An empty box gives a present but empty string, while an empty attachment list gives an
    // absent value.
    content.To = txtAn->Text().toStdString();
    content.CC = txtCC->Text().toStdString();
    content.BCC = txtBcc->Text().toStdString();
    content.Subject = txtBetreff->Text().toStdString();
    content.TextBody = rtfBox->GetPlainText().toStdString();
    content.HTMLBody = rtfBox->GetHTML().toStdString();
    content.Emfangsbestaetigung = chkEmpangsbestätigung->isChecked();
    content.Wichtigkeit = cmbWichtigkeit->currentIndex();
    content.Attachments = attachmentList->Collect();
    // Collect gives full paths, so no directory is needed to resolve them.
    content.AttachmentsPath = std::nullopt;
    return content;
}

// The action returns whether the window is to close. The flag is released at the end of the inner
// block, before close(), since closeEvent refuses while it is set.
void MailEditor::RunAction(const std::function<bool()>& action) {
    // An operation may run a local event loop (a message box); a second click meanwhile must not send twice.
    if (actionRunning_ || closed_) return;
    // A process that ends deletes its windows from inside such a loop.
    const QPointer<MailEditor> alive(this);
    bool closes = false;
    {
        actionRunning_ = true;
        closeRequested_ = false;
        // Released on every way out: a guard left set would refuse every later close.
        const auto release = qScopeGuard([&] {
            if (!alive.isNull()) actionRunning_ = false;
        });
        closes = action();
    }
    // After the action, members may be touched only if the window still exists.
    if (alive.isNull()) return;
    // Set before close(), so that Window_Closed does not call the cancel operation after a
    // finished action. A close that was merely requested leaves it false, and cancel does run.
    if (closes) bDialogResult = true;
    // A close asked for while the operation ran is carried out once the window stays open.
    if (closes || std::exchange(closeRequested_, false)) close();
}

void MailEditor::btnSenden_Click() {
    // A missing operation or a false result leaves the window open with its contents, so the user
    // can try again.
    RunAction([this] { return doSend_ && doSend_(GetMailContentInfo()); });
}

// Unlike btnSenden_Click, this ignores the operation's result: the window closes even if it is
// false or there is no operation.
void MailEditor::btnSpaeterSenden_Click() {
    RunAction([this] {
        if (doSendLater_) {
            // The host is handed the mail with them: pasted images stay for it.
            attachmentList->KeepPastedImages();
            doSendLater_(GetMailContentInfo());
        }
        return true;
    });
}

void MailEditor::btnAbbrechen_Click() {
    RunAction([this] {
        // Called here and not again on closing, because returning true makes RunAction set
        // bDialogResult.
        if (doAbbruch_) doAbbruch_();
        return true;
    });
}

void MailEditor::btnAlleAbbrechen_Click() {
    RunAction([this] {
        if (doAlleAbbrechen_) doAlleAbbrechen_();
        return true;
    });
}

void MailEditor::AppendRecipients(SingleLineTextBox* box) {
    QString result;
    if (doEmpfaengerSsuche_) {
        const std::optional<std::string> found = doEmpfaengerSsuche_(Hwnd());
        if (found) result = QString::fromStdString(*found);
    }
    // The separator is added regardless and trimmed afterwards: "a" and "b" give "a;b", an empty
    // box and "b" give "b", and "a" without a result stays "a".
    box->SetText(WithoutOuterSemicolons(box->Text() + QChar(u';') + result));
}

void MailEditor::btnAn_Click() {
    AppendRecipients(txtAn);
}

void MailEditor::btnCC_Click() {
    AppendRecipients(txtCC);
}

void MailEditor::btnBCC_Click() {
    AppendRecipients(txtBcc);
}

void MailEditor::closeEvent(QCloseEvent* event) {
    // A repeated close is accepted without running the cancel operation or emitting Closed a
    // second time.
    if (closed_) {
        event->accept();
        return;
    }
    // While an operation runs, the window stays: its outcome decides how the window ends.
    if (actionRunning_) {
        closeRequested_ = true;
        event->ignore();
        return;
    }
    event->accept();
    // Set before the host is called: during the cancel operation and in receivers of Closed,
    // Hwnd() already gives 0, RunAction does nothing and another close() ends at the check above.
    closed_ = true;
    Window_Closed();
    emit Closed();
}

void MailEditor::Window_Closed() {
    // Reached with bDialogResult false when the window is closed without an action, or when a
    // close was requested during a send that returned false.
    if (!bDialogResult && doAbbruch_) doAbbruch_();
}

void MailEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Chosen at the first show alone, so that hiding and showing the window again does not move
    // the focus away from where the user was.
    if (!std::exchange(shown_, true)) FocusOpeningControl();
    // The native window sees every press before the control under the pointer does. Installing twice
    // keeps one filter.
    if (QWindow* native = windowHandle()) native->installEventFilter(this);
}

void MailEditor::FocusOpeningControl() {
    for (SingleLineTextBox* box : {txtAn, txtCC, txtBcc}) {
        // With the first box filled, the second disabled and the third empty, the focus goes to
        // the third; a disabled box could not take it.
        if (box->isEnabled() && box->Text().isEmpty()) {
            box->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    rtfBox->MoveCursorToEnd();
    rtfBox->TextArea()->setFocus(Qt::OtherFocusReason);
}

bool MailEditor::eventFilter(QObject* watched, QEvent* event) {
    // The press is observed, not consumed: the base class's result is returned below, so the
    // control under the pointer still gets its click.
    if (event->type() == QEvent::MouseButtonPress && watched == windowHandle()) {
        const auto& press = static_cast<const QMouseEvent&>(*event);
        if (press.button() == Qt::LeftButton) Window_PreviewMouseLeftButtonDown(press);
    }
    return QWidget::eventFilter(watched, event);
}

void MailEditor::Window_PreviewMouseLeftButtonDown(const QMouseEvent& event) {
    // Ctrl+Alt matches; Ctrl+Alt+Shift does not, because Shift survives the mask.
    if ((event.modifiers() & GestureModifiers) == AltGr) Tolv::TOLV_TRACE::SWITCH();
}

}  // namespace Skribol
