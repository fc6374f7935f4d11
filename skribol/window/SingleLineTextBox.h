#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace RTFEditor {
class SpellCheck;
}

namespace Skribol {

// A text box that never holds a line break: Enter is refused, pasted or dropped line breaks become
// spaces, and text longer than the width wraps inside the fixed height. Tab moves the focus.
class SingleLineTextBox : public QPlainTextEdit {
    Q_OBJECT

  public:
    static constexpr int Height = 23;

    explicit SingleLineTextBox(QWidget* parent = nullptr);

    // The text exactly as held (no-break spaces kept).
    [[nodiscard]] QString Text() const;
    void SetText(const QString& text);

    // Marks misspelt words as the body does and offers their spelling in the context menu.
    void EnableSpelling(RTFEditor::SpellCheck* spelling);

    // Every line break (CR LF, CR, LF, line and paragraph separators) becomes one space.
    [[nodiscard]] static QString WithoutLineBreaks(QString text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    RTFEditor::SpellCheck* spelling_ = nullptr;
};

}  // namespace Skribol
