/*
 * Sets up a window with the control in it and drives it through simulated mouse and key events, so
 * that tests take the user's path through focus and event handling. Show has to succeed before
 * tools are clicked, since ClickTool accepts only a visible button.
 */
#include "BodyWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

// Both widgets are children of window, which is declared before them and so exists when they are
// built; it also deletes them.
BodyWindow::BodyWindow() : subject(new QLineEdit(&window)), box(new RTFEditor::RTFBox(&window)) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(subject);
    layout->addWidget(box);
    window.resize(700, 500);
}

bool BodyWindow::Show() {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return false;
    box->TextArea()->setFocus();
    return box->TextArea()->hasFocus();
}

QAction* BodyWindow::Tool(const char* actionName) const {
    return box->findChild<QAction*>(QString::fromLatin1(actionName));
}

bool BodyWindow::ClickTool(const char* actionName) {
    auto* toolBar = box->findChild<QToolBar*>();
    QAction* action = Tool(actionName);
    if (toolBar == nullptr || action == nullptr) return false;
    QWidget* button = toolBar->widgetForAction(action);
    if (button == nullptr || !button->isVisible()) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

void BodyWindow::Paste(QMimeData* data) {
    // The clipboard takes ownership of data, so the caller must not delete it.
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(box->TextArea(), Qt::Key_V, Qt::ControlModifier);
}

void BodyWindow::Type(const QString& text) {
    QWidget* area = box->TextArea();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character beyond U+FFFF takes two UTF-16 units, so 😀 goes out as one key event with
        // both, not as two halves.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
        const QString key = text.sliced(i, pair ? 2 : 1);
        if (pair) ++i;
        if (key.size() == 1 && key[0].unicode() < 0x80) {
            QTest::keyClick(area, key[0].toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, area, Qt::Key_unknown, key, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, area, Qt::Key_unknown, key, Qt::NoModifier);
        }
    }
}
