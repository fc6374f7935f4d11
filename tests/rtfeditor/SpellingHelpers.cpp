/*
 * Lets tests look at spelling marks and work the context menu as a user would. Marks are read from
 * the block layouts, or as painted pixels from a grab of the viewport. Menu actions take two steps
 * in a fixed order: OnContextMenu first leaves a callback waiting, then RightClickAt opens the
 * menu, whose event loop runs that callback. The click helpers close the menu if the entry is not
 * found, so that the right click can return.
 */
#include "SpellingHelpers.h"

#include <rtfeditor/RTFBox.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

namespace {

bool IsMark(const QTextLayout::FormatRange& range) {
    return range.format.underlineStyle() == QTextCharFormat::WaveUnderline;
}

// Clicks on the native window rather than on the widget, so Qt finds the target itself and sends
// the context menu event that belongs to a right click. The window must have been shown, or there
// is no handle. Three pixels to the right of the cursor lies the character behind it: position 6
// in "Ein Fehlr hier" hits the "h".
void RightClickThroughWindow(QWidget* viewport, const QRect& cursorRect) {
    QWidget* window = viewport->window();
    const QPoint at = viewport->mapTo(window, cursorRect.center() + QPoint(3, 0));
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
}

}  // namespace

QStringList Marked(const QTextDocument& document) {
    QStringList words;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.layout() == nullptr) continue;
        // Layout formats lie over the text for display and are not part of the document's content.
        // Their start counts from the beginning of the block.
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (IsMark(range)) words << block.text().mid(range.start, range.length);
    }
    return words;
}

QStringList Marked(const QTextEdit* area) {
    return Marked(*area->document());
}

int MarkedBlocks(const QTextEdit* area) {
    int marked = 0;
    // Counts a block once, however many formats its layout has and whatever their style.
    for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next())
        if (block.layout() != nullptr && !block.layout()->formats().isEmpty()) ++marked;
    return marked;
}

int RedPixelsUnder(QTextEdit* area, int position, int length) {
    QTextCursor from(area->document());
    from.setPosition(position);
    QTextCursor to(area->document());
    to.setPosition(position + length);
    // The rows come from the start alone, so the text has to lie on one line. Cursor rectangles
    // are in viewport coordinates, which fits the grab of the viewport.
    const QRect start = area->cursorRect(from);
    const QRect end = area->cursorRect(to);
    const QImage image = area->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    int red = 0;
    for (int y = start.bottom() - 3; y <= start.bottom() + 3; ++y) {
        for (int x = start.left() + 1; x < end.left(); ++x) {
            // The image is in device pixels: at a ratio of 2, the point (10, 20) is read at (20,
            // 40). One sample is taken per logical pixel, so the count stays comparable between
            // screens.
            const QPoint pixel(qRound(x * ratio), qRound(y * ratio));
            if (!image.rect().contains(pixel)) continue;
            const QColor c = image.pixelColor(pixel);
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110) ++red;
        }
    }
    return red;
}

QString BodyWithoutSpelling(const QString& text) {
    QTemporaryDir none;
    const QByteArray before = qgetenv("DICPATH");
    // The variable points to an empty folder only while the box is constructed, and is put back
    // before anything else can read it.
    qputenv("DICPATH", QFile::encodeName(none.path()));
    RTFEditor::RTFBox box;
    qputenv("DICPATH", before);
    // qgetenv gives an empty result for a missing variable too, and qputenv would then leave it
    // set but empty.
    if (before.isEmpty()) qunsetenv("DICPATH");
    box.SetText(text);
    return box.GetHTML();
}

void OnContextMenu(const std::function<void(QMenu*)>& act) {
    auto* poll = new QTimer();
    poll->setInterval(10);
    // The callback is copied because this function returns before it runs; what it captures by
    // reference must live until the menu opens.
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible()) return;
        // Stopped before act runs, because act may wait in an event loop of its own, where another
        // tick would call it again.
        poll->stop();
        poll->deleteLater();
        act(menu);
    });
    poll->start();
}

void RightClickAt(QTextEdit* area, int position) {
    QTextCursor cursor(area->document());
    cursor.setPosition(position);
    RightClickThroughWindow(area->viewport(), area->cursorRect(cursor));
}

void RightClickAt(QPlainTextEdit* box, int position) {
    QTextCursor cursor(box->document());
    cursor.setPosition(position);
    RightClickThroughWindow(box->viewport(), box->cursorRect(cursor));
}

QStringList Texts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    return texts;
}

QAction* Entry(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

QMenu* Submenu(const QMenu* menu, const QString& title) {
    QAction* entry = Entry(menu, title);
    return entry != nullptr ? entry->menu() : nullptr;
}

void ClickEntry(QMenu* menu, const QString& text) {
    QAction* action = Entry(menu, text);
    if (action == nullptr) {
        menu->close();
        return;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

void ClickSubmenuEntry(QMenu* menu, const QString& title, const QString& text) {
    QAction* entry = Entry(menu, title);
    if (entry == nullptr || entry->menu() == nullptr) {
        menu->close();
        return;
    }
    // Hovering opens the submenu, as the pointer does.
    QTest::mouseMove(menu, menu->actionGeometry(entry).center());
    QMenu* submenu = entry->menu();
    // A submenu opens with a delay after hovering, so the click has to wait until it is visible.
    if (!QTest::qWaitFor([&] { return submenu->isVisible(); }, 2000)) {
        menu->close();
        return;
    }
    ClickEntry(submenu, text);
}
