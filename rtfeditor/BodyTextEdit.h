#pragma once

#include <QTextEdit>

namespace RTFEditor {

// The body's text area: takes in from the clipboard and from drops only what a mail body carries.
class BodyTextEdit : public QTextEdit {
    Q_OBJECT

  public:
    explicit BodyTextEdit(QWidget* parent = nullptr);

  protected:
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace RTFEditor
