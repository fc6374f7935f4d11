#pragma once

#include <QTextEdit>

namespace RTFEditor {

class SpellCheck;

// The body's text area: takes in from the clipboard and from drops only what a mail body carries; its
// context menu offers the spelling of the word under the pointer.
class BodyTextEdit : public QTextEdit {
    Q_OBJECT

  public:
    explicit BodyTextEdit(QWidget* parent = nullptr);

    void SetSpelling(SpellCheck* spelling) { spelling_ = spelling; }

  protected:
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    SpellCheck* spelling_ = nullptr;
};

}  // namespace RTFEditor
