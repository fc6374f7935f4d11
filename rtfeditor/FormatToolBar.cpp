/*
 * Carries formatting between the tools and the editor in both directions. A character tool builds
 * a format holding just the property it changes and merges it in, while list and alignment tools
 * change whole paragraphs. The editor's signals for a new character format or cursor position then
 * set the tools to match. This makes no loop, because the tools act on triggered and
 * textActivated, which setting their state from code does not send. formattingEnabled_ guards the
 * methods that change formatting; undo and redo stand apart from it.
 */
#include "FormatToolBar.h"

#include <QAction>
#include <QActionGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIntValidator>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>

namespace RTFEditor {

namespace {

// Draws a bold "A" in the upper 11 pixels and a bar in the given colour below it, 14 wide and 4
// high, on a transparent ground.
QIcon ColorIcon(const QColor& color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRect(1, 11, 14, 4);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 11), Qt::AlignCenter, QStringLiteral("A"));
    return {pixmap};
}

// Qt numbers its list styles downwards from ListDisc at -1, with circle and square next.
// ListDecimal is -4 and the letter and Roman styles lie below it, so "at most ListDecimal" means
// numbered.
bool IsOrdered(QTextListFormat::Style style) {
    return style <= QTextListFormat::ListDecimal;
}

}  // namespace

// The tools have to be built before the loops and the first display below, which use their
// pointers. The editor is not owned and has to outlive the bar's use of it.
FormatToolBar::FormatToolBar(QTextEdit* editor, QWidget* parent) : QToolBar(parent), editor_(editor) {
    setObjectName(QStringLiteral("formatToolBar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    BuildCharacterTools();
    addSeparator();
    BuildBlockTools();
    addSeparator();
    BuildHistoryTools();
    // Shortcuts act on this body only, not on the other text boxes of the window.
    for (QAction* action : ShortcutActions()) action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A screen reader says what a tool does, not its letter or sign: the tip without its shortcut.
    for (QAction* action : actions()) {
        QWidget* button = widgetForAction(action);
        // "Fett (Strg+B)" is cut at " (" and gives "Fett"; a tip without a shortcut stays whole.
        if (button != nullptr && !action->isSeparator() && !action->toolTip().isEmpty())
            button->setAccessibleName(action->toolTip().section(QStringLiteral(" ("), 0, 0));
    }

    connect(editor_, &QTextEdit::currentCharFormatChanged, this, &FormatToolBar::ShowCharFormat);
    connect(editor_, &QTextEdit::cursorPositionChanged, this, &FormatToolBar::ShowBlockFormat);
    // The signals report only later changes, so the state at the start is shown by hand.
    ShowCharFormat(editor_->currentCharFormat());
    ShowBlockFormat();
}

// Joining formatActions_ here is what lets SetFormattingEnabled switch the tool, so a new
// formatting toggle needs no further entry.
QAction* FormatToolBar::AddToggle(const QString& text, const QString& toolTip, const QString& name) {
    auto* action = addAction(text);
    action->setObjectName(name);
    action->setToolTip(toolTip);
    action->setCheckable(true);
    formatActions_.append(action);
    return action;
}

void FormatToolBar::BuildCharacterTools() {
    bold_ = AddToggle(QStringLiteral("F"), QStringLiteral("Fett (Strg+B)"), QStringLiteral("actionBold"));
    bold_->setShortcut(QKeySequence::Bold);
    // triggered follows a click or shortcut but not setChecked, so ShowCharFormat can set the
    // button without formatting the text again.
    connect(bold_, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        MergeFormat(format);
    });
    italic_ =
        AddToggle(QStringLiteral("K"), QStringLiteral("Kursiv (Strg+I)"), QStringLiteral("actionItalic"));
    italic_->setShortcut(QKeySequence::Italic);
    connect(italic_, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontItalic(on);
        MergeFormat(format);
    });
    underline_ = AddToggle(QStringLiteral("U"), QStringLiteral("Unterstrichen (Strg+U)"),
                           QStringLiteral("actionUnderline"));
    underline_->setShortcut(QKeySequence::Underline);
    connect(underline_, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontUnderline(on);
        MergeFormat(format);
    });
    // The letters show what they do.
    for (QAction* action : {bold_, italic_, underline_}) {
        if (QWidget* button = widgetForAction(action)) {
            QFont font = button->font();
            font.setBold(action == bold_);
            font.setItalic(action == italic_);
            font.setUnderline(action == underline_);
            button->setFont(font);
        }
    }

    fontFamily_ = new QFontComboBox(this);
    fontFamily_->setObjectName(QStringLiteral("fontFamilyBox"));
    fontFamily_->setAccessibleName(QStringLiteral("Schriftart"));
    if (fontFamily_->lineEdit() != nullptr)
        fontFamily_->lineEdit()->setAccessibleName(QStringLiteral("Schriftart"));
    fontFamily_->setToolTip(QStringLiteral("Schriftart"));
    // The Tab key passes the box by; only a click gives it the keyboard, and MergeFormat hands
    // that back to the body.
    fontFamily_->setFocusPolicy(Qt::ClickFocus);
    addWidget(fontFamily_);
    connect(fontFamily_, &QComboBox::textActivated, this, [this](const QString& family) {
        QTextCharFormat format;
        format.setFontFamilies({family});
        MergeFormat(format);
    });

    fontSize_ = new QComboBox(this);
    fontSize_->setObjectName(QStringLiteral("fontSizeBox"));
    fontSize_->setAccessibleName(QStringLiteral("Schriftgröße"));
    fontSize_->setToolTip(QStringLiteral("Schriftgröße"));
    fontSize_->setEditable(true);
    fontSize_->lineEdit()->setAccessibleName(QStringLiteral("Schriftgröße"));
    fontSize_->setFocusPolicy(Qt::ClickFocus);
    // The validator limits what can be typed; the handler below checks the same range of 1 to 400
    // again before it touches the text.
    fontSize_->setValidator(new QIntValidator(1, 400, fontSize_));
    for (const int size : QFontDatabase::standardSizes()) fontSize_->addItem(QString::number(size));
    addWidget(fontSize_);
    connect(fontSize_, &QComboBox::textActivated, this, [this](const QString& text) {
        bool ok = false;
        const int size = text.toInt(&ok);
        if (!ok || size < 1 || size > 400) return;
        QTextCharFormat format;
        format.setFontPointSize(size);
        MergeFormat(format);
    });

    color_ = addAction(ColorIcon(Qt::black), QStringLiteral("Textfarbe"));
    color_->setObjectName(QStringLiteral("actionTextColor"));
    // The colour tool is no toggle and so does not come through AddToggle; it has to be listed
    // here to be switched with the others.
    formatActions_.append(color_);
    connect(color_, &QAction::triggered, this, &FormatToolBar::ChooseColor);
}

void FormatToolBar::BuildBlockTools() {
    bulletList_ =
        AddToggle(QStringLiteral("•"), QStringLiteral("Aufzählung"), QStringLiteral("actionBulletList"));
    // The button's checked state is not passed on: ToggleList decides from the list at the cursor,
    // and ShowBlockFormat corrects the button afterwards.
    connect(bulletList_, &QAction::triggered, this, [this] { ToggleList(QTextListFormat::ListDisc); });
    numberedList_ =
        AddToggle(QStringLiteral("1."), QStringLiteral("Nummerierung"), QStringLiteral("actionNumberedList"));
    connect(numberedList_, &QAction::triggered, this, [this] { ToggleList(QTextListFormat::ListDecimal); });

    addSeparator();
    // The group is exclusive by default: checking one alignment unchecks the one before, which
    // ShowBlockFormat relies on.
    auto* alignment = new QActionGroup(this);
    const auto addAlignment = [&](const QString& text, const QString& toolTip, const QString& name,
                                  Qt::Alignment value) {
        QAction* action = AddToggle(text, toolTip, name);
        alignment->addAction(action);
        // The alignment is captured by value because this handler outlives the call; the outer
        // lambda may take references, as it is used only inside this method.
        connect(action, &QAction::triggered, this, [this, value] { SetAlignment(value); });
        return action;
    };
    // Without AlignAbsolute, Qt mirrors left and right in right-to-left paragraphs; with it, the
    // button means the visible side.
    alignLeft_ = addAlignment(QStringLiteral("Links"), QStringLiteral("Linksbündig"),
                              QStringLiteral("actionAlignLeft"), Qt::AlignLeft | Qt::AlignAbsolute);
    alignCenter_ = addAlignment(QStringLiteral("Mitte"), QStringLiteral("Zentriert"),
                                QStringLiteral("actionAlignCenter"), Qt::AlignHCenter);
    alignRight_ = addAlignment(QStringLiteral("Rechts"), QStringLiteral("Rechtsbündig"),
                               QStringLiteral("actionAlignRight"), Qt::AlignRight | Qt::AlignAbsolute);
    alignJustify_ = addAlignment(QStringLiteral("Block"), QStringLiteral("Blocksatz"),
                                 QStringLiteral("actionAlignJustify"), Qt::AlignJustify);
}

void FormatToolBar::BuildHistoryTools() {
    // Undo and redo are wired straight to the editor and kept out of formatActions_; their enabled
    // state follows the document's history alone.
    undo_ = addAction(QStringLiteral("↶"), editor_, &QTextEdit::undo);
    undo_->setObjectName(QStringLiteral("actionUndo"));
    undo_->setToolTip(QStringLiteral("Rückgängig (Strg+Z)"));
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undo_->setEnabled(editor_->document()->isUndoAvailable());
    connect(editor_, &QTextEdit::undoAvailable, undo_, &QAction::setEnabled);
    redo_ = addAction(QStringLiteral("↷"), editor_, &QTextEdit::redo);
    redo_->setObjectName(QStringLiteral("actionRedo"));
    redo_->setToolTip(QStringLiteral("Wiederholen (Strg+Y)"));
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redo_->setEnabled(editor_->document()->isRedoAvailable());
    connect(editor_, &QTextEdit::redoAvailable, redo_, &QAction::setEnabled);
}

// The flag is needed besides the disabled tools, since the methods that change the text test it
// themselves.
void FormatToolBar::SetFormattingEnabled(bool enabled) {
    formattingEnabled_ = enabled;
    // A disabled action's shortcut does not fire either.
    for (QAction* action : formatActions_) action->setEnabled(enabled);
    fontFamily_->setEnabled(enabled);
    fontSize_->setEnabled(enabled);
}

// With the context the constructor sets, a shortcut fires only while the focus is in a widget that
// holds the action or in a child of one. An action has to be added to a widget around the body to
// work from there.
QList<QAction*> FormatToolBar::ShortcutActions() const {
    return {bold_, italic_, underline_, undo_, redo_};
}

void FormatToolBar::MergeFormat(const QTextCharFormat& format) {
    if (!formattingEnabled_) return;
    // With a selection this changes the selected text, otherwise the format of what is typed next.
    // Properties missing from the given format stay as they are, so making a word bold keeps its
    // colour.
    editor_->mergeCurrentCharFormat(format);
    editor_->setFocus();
}

// Three cases: a list of the same kind is ended, one of the other kind is restyled, and without a
// list a new one is made. Kind means bulleted or numbered, so the bullet button also ends a list
// with circles.
void FormatToolBar::ToggleList(QTextListFormat::Style style) {
    if (!formattingEnabled_) return;
    QTextCursor cursor = editor_->textCursor();
    // The edit block makes the whole change a single undo step, however many paragraphs it
    // touches.
    cursor.beginEditBlock();
    QTextList* list = cursor.currentList();
    if (list != nullptr && IsOrdered(list->format().style()) == IsOrdered(style)) {
        // The same kind again ends the list for the selected paragraphs.
        QTextDocument* document = editor_->document();
        QTextBlock block = document->findBlock(cursor.selectionStart());
        const QTextBlock last = document->findBlock(cursor.selectionEnd());
        for (; block.isValid(); block = block.next()) {
            if (QTextList* own = block.textList()) own->remove(block);
            QTextCursor blockCursor(block);
            // The format is read after the removal: an earlier copy would still name the list and
            // put the paragraph back into it. Leaving a list also moves the list's indent onto the
            // paragraph, hence the reset to 0.
            QTextBlockFormat format = block.blockFormat();
            format.setIndent(0);
            blockCursor.setBlockFormat(format);
            // The test comes after the work so that the paragraph at the end of the selection is
            // included.
            if (block == last) break;
        }
    } else if (list != nullptr) {
        QTextListFormat format = list->format();
        format.setStyle(style);
        // This restyles the whole list at the cursor, including its items outside the selection.
        list->setFormat(format);
    } else {
        QTextListFormat format;
        format.setStyle(style);
        format.setIndent(1);
        cursor.createList(format);
    }
    cursor.endEditBlock();
    editor_->setFocus();
    // The cursor may not have moved, so no signal can be counted on to refresh the list buttons
    // after the click.
    ShowBlockFormat();
}

void FormatToolBar::SetAlignment(Qt::Alignment alignment) {
    if (!formattingEnabled_) return;
    editor_->setAlignment(alignment);
    editor_->setFocus();
}

void FormatToolBar::ChooseColor() {
    if (!formattingEnabled_) return;
    const QColor current = editor_->textColor();
    const QColor chosen = QColorDialog::getColor(current, this, QStringLiteral("Textfarbe"));
    // A cancelled dialog gives an invalid colour, and the text stays untouched.
    if (!chosen.isValid()) return;
    QTextCharFormat format;
    format.setForeground(chosen);
    MergeFormat(format);
}

void FormatToolBar::ShowCharFormat(const QTextCharFormat& format) {
    // Demi-bold and heavier weights show as bold, the same limit that pasted text is judged by.
    bold_->setChecked(format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold);
    italic_->setChecked(format.fontItalic());
    underline_->setChecked(format.fontUnderline());
    // The format holds only what was set on the text; the document's default font fills in the
    // rest.
    const QFont font = format.font().resolve(editor_->document()->defaultFont());
    // The font the text is drawn in: a system's default may name a family only by a substitute name (Windows'
    // "MS Shell Dlg 2"), which the box does not list, and give its size in pixels.
    const QFontInfo drawn(font);
    {
        const QSignalBlocker blocker(fontFamily_);
        fontFamily_->setCurrentFont(QFont(drawn.family()));
    }
    {
        const QSignalBlocker blocker(fontSize_);
        // A font sized in pixels has no point size and reports -1, so the size of the drawn font
        // stands in. The box shows whole points, 10.5 as 11, without changing the text.
        const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : drawn.pointSizeF();
        fontSize_->setEditText(points > 0 ? QString::number(qRound(points)) : QString());
    }
    const bool colored =
        format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush;
    // Text without a colour of its own is drawn in the palette's text colour, so the icon shows
    // that one.
    color_->setIcon(ColorIcon(colored ? format.foreground().color() : editor_->palette().text().color()));
}

void FormatToolBar::ShowBlockFormat() {
    const QTextCursor cursor = editor_->textCursor();
    const QTextList* list = cursor.currentList();
    bulletList_->setChecked(list != nullptr && !IsOrdered(list->format().style()));
    numberedList_->setChecked(list != nullptr && IsOrdered(list->format().style()));
    const Qt::Alignment alignment = cursor.blockFormat().alignment();
    // Bits are tested rather than whole values, because the alignment can also carry
    // AlignAbsolute. Left comes last and takes whatever the others leave.
    if (alignment & Qt::AlignHCenter) {
        alignCenter_->setChecked(true);
    } else if (alignment & Qt::AlignJustify) {
        alignJustify_->setChecked(true);
    } else if (alignment & Qt::AlignRight) {
        alignRight_->setChecked(true);
    } else {
        alignLeft_->setChecked(true);
    }
}

}  // namespace RTFEditor
