#pragma once

#include <QList>
#include <QTextListFormat>
#include <QToolBar>

class QAction;
class QComboBox;
class QFontComboBox;
class QTextCharFormat;
class QTextEdit;

namespace RTFEditor {

// The formatting tools over the body: they act on the selection or the typing position and show the
// format found there.
class FormatToolBar : public QToolBar {
    Q_OBJECT

  public:
    FormatToolBar(QTextEdit* editor, QWidget* parent);

    // Off leaves undo and redo in place: they are no formatting.
    void SetFormattingEnabled(bool enabled);
    // The actions whose shortcuts work while the focus is anywhere in the control.
    [[nodiscard]] QList<QAction*> ShortcutActions() const;

  private:
    QAction* AddToggle(const QString& text, const QString& toolTip, const QString& name);
    void BuildCharacterTools();
    void BuildBlockTools();
    void BuildHistoryTools();

    void MergeFormat(const QTextCharFormat& format);
    void ToggleList(QTextListFormat::Style style);
    void SetAlignment(Qt::Alignment alignment);
    void ChooseColor();

    void ShowCharFormat(const QTextCharFormat& format);
    void ShowBlockFormat();

    QTextEdit* editor_;
    QAction* bold_ = nullptr;
    QAction* italic_ = nullptr;
    QAction* underline_ = nullptr;
    QFontComboBox* fontFamily_ = nullptr;
    QComboBox* fontSize_ = nullptr;
    QAction* color_ = nullptr;
    QAction* bulletList_ = nullptr;
    QAction* numberedList_ = nullptr;
    QAction* alignLeft_ = nullptr;
    QAction* alignCenter_ = nullptr;
    QAction* alignRight_ = nullptr;
    QAction* alignJustify_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QList<QAction*> formatActions_;
    bool formattingEnabled_ = true;
};

}  // namespace RTFEditor
