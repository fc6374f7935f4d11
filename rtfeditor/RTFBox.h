#pragma once

#include <QString>
#include <QWidget>

class QTextEdit;

namespace RTFEditor {

class BodyTextEdit;
class FormatToolBar;

// A rich-text body editor: a text area under a formatting tool bar.
class RTFBox : public QWidget {
    Q_OBJECT

  public:
    explicit RTFBox(QWidget* parent = nullptr);
    ~RTFBox() override;

    // Shows a plain text as the editable body: line breaks kept, no markup read.
    void SetText(const QString& text);
    // The body as plain text with CR LF line ends.
    [[nodiscard]] QString GetPlainText() const;
    // The body as a complete HTML document with inline styles only; empty for an empty body.
    [[nodiscard]] QString GetHTML() const;

    [[nodiscard]] bool FormattingEnabled() const;
    void SetFormattingEnabled(bool enabled);

    // The text area, for focus order and tests.
    [[nodiscard]] QTextEdit* TextArea() const;

  private:
    void DropFormatting();
    void ShowPlainText(const QString& text);

    BodyTextEdit* textArea_;
    FormatToolBar* toolBar_;
    bool formattingEnabled_ = true;
};

}  // namespace RTFEditor
