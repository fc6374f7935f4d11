#include "window/SingleLineTextBox.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextDocument>

namespace Skribol {

SingleLineTextBox::SingleLineTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setFixedHeight(Height);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The default document margin leaves no room for a line in 23 units.
    document()->setDocumentMargin(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString SingleLineTextBox::Text() const {
    return document()->toRawText();
}

void SingleLineTextBox::SetText(const QString& text) {
    setPlainText(WithoutLineBreaks(text));
    moveCursor(QTextCursor::End);
}

QString SingleLineTextBox::WithoutLineBreaks(QString text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    return text.replace(lineBreak, QStringLiteral(" "));
}

void SingleLineTextBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SingleLineTextBox::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText()) return;
    insertPlainText(WithoutLineBreaks(source->text()));
}

}  // namespace Skribol
