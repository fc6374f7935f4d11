#pragma once

#include <rtfeditor/RTFBox.h>

#include <QLineEdit>
#include <QWidget>

class QAction;

// A window as the mail editor holds the control: another text box above the body.
struct BodyWindow {
    BodyWindow();

    // Shows the window, waits until it is active and puts the focus into the body.
    bool Show();
    // Clicks the tool bar button of a formatting action, named as the tool bar names it.
    [[nodiscard]] bool ClickTool(const char* actionName);
    [[nodiscard]] QAction* Tool(const char* actionName) const;
    // Types text into the body key by key; characters beyond Latin-1 arrive as the key's text.
    void Type(const QString& text);
    // Puts data on the clipboard and pastes it with Ctrl+V into the body.
    void Paste(class QMimeData* data);

    QWidget window;
    QLineEdit* subject;
    RTFEditor::RTFBox* box;
};
