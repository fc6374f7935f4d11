#include "RTFBox.h"

#include "BodyTextEdit.h"
#include "FormatToolBar.h"
#include "HtmlWriter.h"
#include "PastedContent.h"
#include "PlainText.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace RTFEditor {

RTFBox::RTFBox(QWidget* parent)
    : QWidget(parent), textArea_(new BodyTextEdit(this)), toolBar_(new FormatToolBar(textArea_, this)) {
    textArea_->setObjectName(QStringLiteral("bodyTextArea"));
    textArea_->setAcceptRichText(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(toolBar_);
    layout->addWidget(textArea_);
    // The formatting shortcuts work wherever the focus is inside the control.
    addActions(toolBar_->ShortcutActions());
    setFocusProxy(textArea_);
}

RTFBox::~RTFBox() = default;

void RTFBox::SetText(const QString& text) {
    ShowPlainText(EditableText(text));
}

QString RTFBox::GetPlainText() const {
    return WritePlainText(*textArea_->document(), QStringLiteral("\r\n"));
}

QString RTFBox::GetHTML() const {
    return WriteMailHtml(*textArea_->document());
}

bool RTFBox::FormattingEnabled() const {
    return formattingEnabled_;
}

void RTFBox::SetFormattingEnabled(bool enabled) {
    if (enabled == formattingEnabled_) return;
    formattingEnabled_ = enabled;
    textArea_->setAcceptRichText(enabled);
    toolBar_->SetFormattingEnabled(enabled);
    if (!enabled) DropFormatting();
}

QTextEdit* RTFBox::TextArea() const {
    return textArea_;
}

// A mail without formatting goes out as its plain text, so the body turns into that text at once (list
// marks kept as text) rather than showing formats the recipient never sees. The undo history goes with
// it: undo would otherwise bring formats back while formatting is off.
void RTFBox::DropFormatting() {
    QTextDocument* document = textArea_->document();
    if (CarriesFormatting(*document)) {
        const int position = PlainTextPosition(*document, textArea_->textCursor().position());
        ShowPlainText(WritePlainText(*document, QStringLiteral("\n")));
        QTextCursor cursor = textArea_->textCursor();
        cursor.setPosition(qMin(position, document->characterCount() - 1));
        textArea_->setTextCursor(cursor);
    }
    // Typing goes on unformatted even where the cursor had picked up a format.
    textArea_->setCurrentCharFormat(QTextCharFormat());
}

void RTFBox::ShowPlainText(const QString& text) {
    // QTextEdit gives new plain text the format at the cursor; plain text must come in unformatted.
    textArea_->setCurrentCharFormat(QTextCharFormat());
    textArea_->setPlainText(text);
}

}  // namespace RTFEditor
