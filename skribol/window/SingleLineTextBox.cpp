/*
 * Turns a plain text editor into a field of fixed height that takes its text without line breaks.
 * Typed keys come through keyPressEvent, pasted and dropped text through insertFromMimeData, and
 * text set by code through SetText. Spelling entries appear in the context menu only after
 * EnableSpelling has set spelling_.
 */
#include "window/SingleLineTextBox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocument>

#include <rtfeditor/PlainText.h>
#include <rtfeditor/SpellHighlighter.h>
#include <rtfeditor/SpellMenu.h>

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
    // toPlainText would turn no-break spaces into ordinary ones.
    return document()->toRawText();
}

void SingleLineTextBox::SetText(const QString& text) {
    setWordWrapMode(RTFEditor::WrapModeFor(text));
    setPlainText(WithoutLineBreaks(text));
    moveCursor(QTextCursor::End);
}

void SingleLineTextBox::EnableSpelling(RTFEditor::SpellCheck* spelling) {
    // The first checker stays; a repeated call would put a second highlighter on the same
    // document.
    if (spelling_ != nullptr || spelling == nullptr) return;
    spelling_ = spelling;
    new RTFEditor::SpellHighlighter(this, document(), spelling);
}

void SingleLineTextBox::contextMenuEvent(QContextMenuEvent* event) {
    // exec runs an event loop in which the menu may be deleted; the pointer is then null and the
    // delete below does nothing.
    QPointer<QMenu> menu = createStandardContextMenu(event->pos());
    if (spelling_ != nullptr)
        RTFEditor::AddSpellingEntries(*menu, *spelling_, cursorForPosition(event->pos()));
    menu->exec(event->globalPos());
    delete menu.data();
}

QString SingleLineTextBox::WithoutLineBreaks(QString text) {
    // CR LF stands first so that the pair becomes one space, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    return text.replace(lineBreak, QStringLiteral(" "));
}

void SingleLineTextBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An ignored key goes on to the parent widget, which may still act on Enter.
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
