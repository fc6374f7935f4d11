#include "RTFBox.h"

#include <QTextEdit>
#include <QVBoxLayout>

namespace RTFEditor {

RTFBox::RTFBox(QWidget* parent) : QWidget(parent), textArea_(new QTextEdit(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textArea_);
    setFocusProxy(textArea_);
}

RTFBox::~RTFBox() = default;

void RTFBox::SetText(const QString& text) {
    textArea_->setPlainText(text);
}

QString RTFBox::GetPlainText() const {
    QString text = textArea_->toPlainText();
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

QString RTFBox::GetHTML() const {
    return textArea_->document()->isEmpty() ? QString() : textArea_->toHtml();
}

bool RTFBox::FormattingEnabled() const {
    return formattingEnabled_;
}

void RTFBox::SetFormattingEnabled(bool enabled) {
    formattingEnabled_ = enabled;
    textArea_->setAcceptRichText(enabled);
}

QTextEdit* RTFBox::TextArea() const {
    return textArea_;
}

}  // namespace RTFEditor
