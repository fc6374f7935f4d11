/*
 * Searches the editor's document for the text in the field and shows a match by making it the
 * editor's selection. That selection is also the search position, so a new search goes on from
 * whatever is selected in the body. Typing, the two arrow-like buttons and the Enter keys caught
 * by the event filter end in Find, which goes round the document once before it reports that
 * nothing was found.
 */
#include "FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

namespace RTFEditor {

namespace {

QToolButton* Button(const QString& text, const QString& name, const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

FindBar::FindBar(QTextEdit* editor, QWidget* parent)
    : QWidget(parent),
      editor_(editor),
      field_(new QLineEdit(this)),
      next_(Button(QStringLiteral("Weiter"), QStringLiteral("findNext"), QStringLiteral("Nächster Treffer"),
                   this)),
      previous_(Button(QStringLiteral("Zurück"), QStringLiteral("findPrevious"),
                       QStringLiteral("Vorheriger Treffer"), this)),
      close_(
          Button(QStringLiteral("✕"), QStringLiteral("findClose"), QStringLiteral("Suche schließen"), this)),
      status_(new QLabel(this)) {
    setObjectName(QStringLiteral("findBar"));
    field_->setObjectName(QStringLiteral("findField"));
    field_->setPlaceholderText(QStringLiteral("Im Text suchen"));
    field_->setAccessibleName(QStringLiteral("Im Text suchen"));
    field_->setClearButtonEnabled(true);
    // Enter and Escape have to reach eventFilter before the field handles them.
    field_->installEventFilter(this);
    status_->setObjectName(QStringLiteral("findStatus"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(4);
    row->addWidget(new QLabel(QStringLiteral("Suchen:"), this));
    row->addWidget(field_, 1);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(status_);
    row->addWidget(close_);

    // textEdited comes from the user's typing, not from setText, so filling the field in Open
    // starts no search.
    connect(field_, &QLineEdit::textEdited, this, [this] { Find(false, true); });
    connect(next_, &QToolButton::clicked, this, [this] { Find(false, false); });
    connect(previous_, &QToolButton::clicked, this, [this] { Find(true, false); });
    connect(close_, &QToolButton::clicked, this, &FindBar::Close);
    hide();
}

void FindBar::Open() {
    const QString selected = editor_->textCursor().selectedText();
    // A selection over several paragraphs is no text to look for.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) field_->setText(selected);
    status_->clear();
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void FindBar::Close() {
    hide();
    editor_->setFocus(Qt::OtherFocusReason);
}

bool FindBar::Find(bool backward, bool fromStart) {
    const QString text = field_->text();
    status_->clear();
    if (text.isEmpty()) return false;
    QTextDocument* document = editor_->document();
    QTextCursor from = editor_->textCursor();
    // Dropping the selection lets a growing text match again where it stands: with "a" selected
    // from 10 to 11, typing "ab" searches from 10. With the selection kept, the search would begin
    // behind it, at 11, and pass over that place.
    if (fromStart) from.setPosition(from.selectionStart());
    // No flag asks for matching case, so capitals and small letters are found alike.
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor found = document->find(text, from, flags);
    if (found.isNull()) {
        // Round past the end (or the start) once.
        QTextCursor wrap(document);
        // A new cursor stands at position 0, which suits a forward search; a backward one has to
        // begin at the end.
        if (backward) wrap.movePosition(QTextCursor::End);
        found = document->find(text, wrap, flags);
    }
    if (found.isNull()) {
        status_->setText(QStringLiteral("Nicht gefunden"));
        return false;
    }
    editor_->setTextCursor(found);
    editor_->ensureCursorVisible();
    return true;
}

// Returning true ends the key press here, so neither the field nor a dialog around it acts on the
// key.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Find((key->modifiers() & Qt::ShiftModifier) != 0, false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace RTFEditor
