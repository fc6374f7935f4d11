/*
 * Filters what a paste or drop puts into the text: HTML goes through CleanPastedHtml when rich
 * text is accepted, anything else through PastedPlainText and EditableText. Spelling entries join
 * the standard context menu only once SetSpelling has supplied a checker.
 */
#include "BodyTextEdit.h"

#include "PastedContent.h"
#include "SpellMenu.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

namespace RTFEditor {

BodyTextEdit::BodyTextEdit(QWidget* parent) : QTextEdit(parent) {}

bool BodyTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    if (source == nullptr) return false;
    if (acceptRichText() && source->hasHtml()) return true;
    return !PastedPlainText(*source).isEmpty();
}

void BodyTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr) return;
    QTextCursor cursor = textCursor();
    if (acceptRichText() && source->hasHtml()) {
        const QTextDocumentFragment fragment = CleanPastedHtml(source->html());
        // HTML that leaves nothing after cleaning falls through to the plain text.
        if (!fragment.isEmpty()) {
            cursor.insertFragment(fragment);
            setTextCursor(cursor);
            ensureCursorVisible();
            return;
        }
    }
    const QString text = PastedPlainText(*source);
    if (text.isEmpty()) return;
    cursor.insertText(EditableText(text));
    setTextCursor(cursor);
    ensureCursorVisible();
}

void BodyTextEdit::contextMenuEvent(QContextMenuEvent* event) {
    // exec() runs a nested event loop in which the menu may be destroyed; the QPointer is then
    // null and the delete does nothing.
    QPointer<QMenu> menu = createStandardContextMenu(event->pos());
    if (spelling_ != nullptr) AddSpellingEntries(*menu, *spelling_, cursorForPosition(event->pos()));
    menu->exec(event->globalPos());
    delete menu.data();
}

}  // namespace RTFEditor
