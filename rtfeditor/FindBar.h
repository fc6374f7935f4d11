#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QTextEdit;
class QToolButton;

namespace RTFEditor {

// The small bar that finds a text in the body: as typed, then onwards or back with Enter and Shift+Enter,
// round past the end; Escape closes it and gives the body back the keyboard.
class FindBar : public QWidget {
    Q_OBJECT

  public:
    FindBar(QTextEdit* editor, QWidget* parent);

    // Shows the bar with the selected text, if any, to be found; the keyboard goes to its field.
    void Open();
    void Close();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Selects the next match from the current one, or from its start while typing; false if none.
    bool Find(bool backward, bool fromStart);

    QTextEdit* editor_;
    QLineEdit* field_;
    QToolButton* next_;
    QToolButton* previous_;
    QToolButton* close_;
    QLabel* status_;
};

}  // namespace RTFEditor
