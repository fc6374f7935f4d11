/*
 * Turns keys, double-clicks and file drops on the list into signals and leaves their meaning to
 * the receiver. KeyDown goes out before QListWidget handles the key, MouseDoubleClick after it.
 * Entering, moving and dropping share the filter LocalFiles, so switching acceptsFiles_ off
 * refuses a drag at each stage.
 */
#include "window/AttachmentListBox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace Skribol {

AttachmentListBox::AttachmentListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    // Drag events arrive at the viewport, the child widget that shows the entries, before they
    // reach the handlers here.
    viewport()->setAcceptDrops(true);
}

void AttachmentListBox::keyPressEvent(QKeyEvent* event) {
    // The count is the slot's only answer, so the slot must run directly, before emit returns.
    const int before = count();
    emit KeyDown(event);
    // A key that removed the entry is used up; any other key moves the selection as usual.
    if (count() != before) {
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void AttachmentListBox::mousePressEvent(QMouseEvent* event) {
    // A press beside the entries keeps the selection: a double-click there opens the selected entry.
    if (!indexAt(event->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void AttachmentListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    emit MouseDoubleClick();
}

// An empty result means refusal. In a mixed drag the web links are skipped and the local files
// still count.
QStringList AttachmentListBox::LocalFiles(const QMimeData* data) const {
    QStringList paths;
    if (!acceptsFiles_ || data == nullptr || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    return paths;
}

void AttachmentListBox::dragEnterEvent(QDragEnterEvent* event) {
    if (LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void AttachmentListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

// QListWidget's own drop handling is left out, so the drop itself inserts no entry; that is up to
// the receiver of FilesDropped.
void AttachmentListBox::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit FilesDropped(paths);
}

}  // namespace Skribol
