#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/MailEditor.h"

class QMessageBox;
class QWidget;

namespace SkribolTest {

using Skribol::MailEditor;
using Content = Varnok::SendMail::MailContentInfo;
using Settings = Skribol::Globals::MailEditorControlSettings;

// What the window called, and what its operations answer.
struct Calls {
    int send = 0;
    int sendLater = 0;
    int abbruch = 0;
    int alleAbbrechen = 0;
    int closed = 0;
    std::vector<Content> handedOn;
    std::vector<std::uintptr_t> searchHandles;
    bool sendResult = true;
    std::optional<std::string> searchResult;
};

// Which operations the window is built with.
struct Operations {
    bool send = true;
    bool sendLater = true;
    bool abbruch = true;
    bool alleAbbrechen = true;
    bool search = true;
};

// A window built with operations that record into calls (which must outlive it).
std::unique_ptr<MailEditor> MakeEditor(Calls& calls, const std::optional<Settings>& settings = std::nullopt,
                                       const std::optional<Content>& content = std::nullopt,
                                       const Operations& operations = {},
                                       const std::optional<std::string>& title = std::nullopt);

// Shows the window and waits until it is exposed.
bool ShowAndExpose(QWidget& window);

template <class Control>
Control* Find(const QWidget& window, const char* name) {
    return window.findChild<Control*>(QString::fromUtf8(name));
}

// A left click at a control's centre, delivered to the native window as the window system delivers it.
void ClickThroughWindow(QWidget& window, QWidget* control, Qt::KeyboardModifiers modifiers = {});

// The geometry of a control in the window's coordinates.
QRect InWindow(const QWidget& window, const QWidget* control);

// The "Fehler" boxes over a window.
QList<QMessageBox*> FailureBoxes(const QWidget& window);

// A folder of files for attachment tests.
class Files {
  public:
    Files();
    [[nodiscard]] QString Path() const { return folder_.path(); }
    // Writes bytes bytes into a file of that name and returns its full path.
    QString Write(const QString& name, qint64 bytes = 10) const;

  private:
    QTemporaryDir folder_;
};

}  // namespace SkribolTest

namespace QTest {
// Failure messages name an absent text as such.
template <>
inline char* toString(const std::optional<std::string>& text) {
    return text ? QTest::toString(QString::fromStdString(*text)) : qstrdup("<absent>");
}
}  // namespace QTest
