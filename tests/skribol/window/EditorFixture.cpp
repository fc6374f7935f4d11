/*
 * Builds mail editor windows whose operations record into a shared Calls record, and gives the
 * tests helpers for geometry, clicks, failure boxes and files. A test makes a Calls, hands it to
 * MakeEditor, shows the window with ShowAndExpose and then clicks or measures. The operations read
 * their answers from Calls when they run, so a test may still change an answer after the window is
 * built. ClickThroughWindow needs the window shown first, because it delivers to the native
 * window.
 */
#include "EditorFixture.h"

#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

namespace SkribolTest {

std::unique_ptr<MailEditor> MakeEditor(Calls& calls, const std::optional<Settings>& settings,
                                       const std::optional<Content>& content, const Operations& operations,
                                       const std::optional<std::string>& title) {
    // An operation that is switched off stays default-constructed and goes to the window in that
    // state.
    MailEditor::SendOperation send;
    if (operations.send) {
        send = [&calls](const Content& mail) {
            ++calls.send;
            calls.handedOn.push_back(mail);
            return calls.sendResult;
        };
    }
    MailEditor::SendOperation sendLater;
    if (operations.sendLater) {
        sendLater = [&calls](const Content& mail) {
            ++calls.sendLater;
            calls.handedOn.push_back(mail);
            return false;  // ignored by the window
        };
    }
    MailEditor::CancelOperation abbruch;
    if (operations.abbruch) abbruch = [&calls] { ++calls.abbruch; };
    MailEditor::CancelOperation alleAbbrechen;
    if (operations.alleAbbrechen) alleAbbrechen = [&calls] { ++calls.alleAbbrechen; };
    MailEditor::RecipientSearch search;
    if (operations.search) {
        search = [&calls](std::uintptr_t hwnd) {
            calls.searchHandles.push_back(hwnd);
            return calls.searchResult;
        };
    }
    auto editor = std::make_unique<MailEditor>(title, send, sendLater, abbruch, alleAbbrechen, search,
                                               settings, content);
    QObject::connect(editor.get(), &MailEditor::Closed, [&calls] { ++calls.closed; });
    return editor;
}

bool ShowAndExpose(QWidget& window) {
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

void ClickThroughWindow(QWidget& window, QWidget* control, Qt::KeyboardModifiers modifiers) {
    const QPoint at = control->mapTo(&window, control->rect().center());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, modifiers, at);
}

QRect InWindow(const QWidget& window, const QWidget* control) {
    // geometry() would be relative to the direct parent, so the origin is mapped up to the window,
    // which must be an ancestor of the control.
    return QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
}

QList<QMessageBox*> FailureBoxes(const QWidget& window) {
    QList<QMessageBox*> boxes;
    // The search goes through all levels of children, and a box that was closed but not yet
    // deleted drops out by its visibility.
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
        if (box->isVisible() && box->windowTitle() == QStringLiteral("Fehler")) boxes << box;
    }
    return boxes;
}

Files::Files() = default;

QString Files::Write(const QString& name, qint64 bytes) const {
    const QString path = folder_.filePath(name);
    QFile file(path);
    // An empty path tells the caller that the file could not be opened.
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(QByteArray(bytes, 'a'));
    return path;
}

}  // namespace SkribolTest
