#include "BodyTextEdit.h"

#include "PastedContent.h"
#include "SpellMenu.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

namespace RTFEditor {

BodyTextEdit::BodyTextEdit(QWidget* parent) : QTextEdit(parent) {}

bool BodyTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    if (source == nullptr) return false;
    // Pasted, they go to the owner, who says why when it cannot take them; a drop is checked on its way in.
    if (IsAttachment(source)) return true;
    if (acceptRichText() && source->hasHtml()) return true;
    return !PastedPlainText(*source).isEmpty();
}

void BodyTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr) return;
    if (GiveAttachment(*source)) return;
    QTextCursor cursor = textCursor();
    if (acceptRichText() && source->hasHtml()) {
        const QTextDocumentFragment fragment = CleanPastedHtml(source->html());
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

bool BodyTextEdit::IsAttachment(const QMimeData* source) {
    return source != nullptr && (!PastedFiles(*source).isEmpty() || IsPastedImage(*source));
}

bool BodyTextEdit::GiveAttachment(const QMimeData& source) {
    // Files and images become attachments; a file's address is no text of the mail.
    if (const QStringList files = PastedFiles(source); !files.isEmpty()) {
        emit FilesGiven(files);
        return true;
    }
    if (IsPastedImage(source)) {
        emit ImageGiven(qvariant_cast<QImage>(source.imageData()));
        return true;
    }
    return false;
}

// An attachment dropped anywhere on the body is taken whole: no drop point in the text, and the typing
// position stays where it was.
void BodyTextEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (!IsAttachment(event->mimeData())) {
        QTextEdit::dragEnterEvent(event);
        return;
    }
    if (acceptsFiles_) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void BodyTextEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (!IsAttachment(event->mimeData())) {
        QTextEdit::dragMoveEvent(event);
        return;
    }
    if (acceptsFiles_) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void BodyTextEdit::dropEvent(QDropEvent* event) {
    if (!IsAttachment(event->mimeData())) {
        QTextEdit::dropEvent(event);
        return;
    }
    if (!acceptsFiles_) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    GiveAttachment(*event->mimeData());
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
