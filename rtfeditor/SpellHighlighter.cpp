#include "SpellHighlighter.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include "SpellCheck.h"

namespace RTFEditor {
namespace {

constexpr int Unchecked = -1;
// Around the screen of a long paragraph, so that a word cut at the edge is still seen whole.
constexpr int LongBlockMargin = 2000;

QTextCharFormat Misspelt() {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(QColor(0xE0, 0x00, 0x00));
    return format;
}

bool SameRanges(const QList<QTextLayout::FormatRange>& a, const QList<QTextLayout::FormatRange>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || a[i].length != b[i].length || a[i].format != b[i].format)
            return false;
    return true;
}

}  // namespace

SpellHighlighter::SpellHighlighter(QAbstractScrollArea* view, QTextDocument* document, SpellCheck* check)
    : QObject(view), view_(view), document_(document), check_(check) {
    pass_.setSingleShot(true);
    pass_.setInterval(0);
    connect(&pass_, &QTimer::timeout, this, &SpellHighlighter::CheckVisible);
    connect(document_, &QTextDocument::contentsChange, this, &SpellHighlighter::ContentsChanged);
    connect(check_, &SpellCheck::Changed, this, &SpellHighlighter::SpellingChanged);
    // Whatever brings text on screen (showing, scrolling, resizing, a new layout) paints it first.
    view_->viewport()->installEventFilter(this);
}

void SpellHighlighter::SetDocument(QTextDocument* document) {
    if (document_) disconnect(document_, nullptr, this, nullptr);
    document_ = document;
    connect(document_, &QTextDocument::contentsChange, this, &SpellHighlighter::ContentsChanged);
    Schedule();
}

bool SpellHighlighter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !pass_.isActive()) pass_.start();
    return QObject::eventFilter(watched, event);
}

void SpellHighlighter::ContentsChanged(int position, int /*removed*/, int added) {
    if (formatting_ || document_.isNull()) return;
    const QTextBlock first = document_->findBlock(position);
    const QTextBlock last = document_->findBlock(qMin(position + added, document_->characterCount() - 1));
    // A typed key or a short paste: checked at once, before the changed text is first painted.
    // Nothing is checked before the box is first shown: the dictionary loads after the window's first paint.
    if (view_->isVisible() && last.isValid() && first.isValid() &&
        last.blockNumber() - first.blockNumber() < SmallChange) {
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            block.setUserState(Unchecked);
            CheckBlock(block, position, position + added);
            if (block == last) break;
        }
        return;
    }
    // A new text: only what comes on screen is checked, on its first paint.
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        block.setUserState(Unchecked);
        if (block == last) break;
    }
    Schedule();
}

void SpellHighlighter::SpellingChanged() {
    // Blocks off screen keep their old marks until they are shown: nobody sees them meanwhile.
    ++generation_;
    Schedule();
}

void SpellHighlighter::Schedule() {
    if (!pass_.isActive()) pass_.start();
}

QTextBlock SpellHighlighter::FirstVisibleBlock(int* from, int* to) const {
    QWidget* viewport = view_->viewport();
    const QPoint topLeft(0, 0);
    const QPoint bottomRight(viewport->width() - 1, viewport->height() - 1);
    QTextCursor first;
    QTextCursor last;
    if (auto* edit = qobject_cast<QTextEdit*>(view_.data())) {
        first = edit->cursorForPosition(topLeft);
        last = edit->cursorForPosition(bottomRight);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(view_.data())) {
        first = plain->cursorForPosition(topLeft);
        last = plain->cursorForPosition(bottomRight);
    } else {
        return {};
    }
    *from = first.position();
    *to = last.position();
    return first.block();
}

void SpellHighlighter::CheckVisible() {
    if (view_.isNull() || document_.isNull() || !view_->isVisible()) return;
    QTextCursor typing;
    if (auto* edit = qobject_cast<QTextEdit*>(view_.data())) typing = edit->textCursor();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view_.data())) typing = plain->textCursor();

    int from = 0;
    int to = 0;
    QTextBlock block;
    if (view_->isVisible()) block = FirstVisibleBlock(&from, &to);
    if (block.isValid()) {
        for (; block.isValid() && block.position() <= to; block = block.next()) CheckBlock(block, from, to);
    }
    // Typed into while scrolled away or hidden: its marks are ready when it shows.
    const QTextBlock current = typing.block();
    if (current.isValid() &&
        (current.position() > to || current.position() + current.length() <= from || !view_->isVisible()))
        CheckBlock(current, typing.position(), typing.position());
}

void SpellHighlighter::CheckBlock(const QTextBlock& block, int visibleFrom, int visibleTo) {
    const bool longBlock = block.length() > LongBlock;
    if (!longBlock && block.userState() == generation_) return;
    QTextLayout* layout = block.layout();
    if (layout == nullptr) return;

    QList<QTextLayout::FormatRange> ranges;
    if (check_->IsActive()) {
        const QString text = block.text();
        int start = 0;
        int end = static_cast<int>(text.size());
        if (longBlock) {
            // Only the part on screen, cut at white space.
            start = qBound(0, visibleFrom - block.position() - LongBlockMargin, end);
            end = qBound(start, visibleTo - block.position() + LongBlockMargin, end);
            while (start > 0 && !text.at(start - 1).isSpace()) --start;
            while (end < text.size() && !text.at(end).isSpace()) ++end;
        }
        const QString part = text.mid(start, end - start);
        const QTextCharFormat misspelt = Misspelt();
        for (const SpellWord& word : SpellCheck::Words(part)) {
            if (check_->IsCorrect(part.mid(word.start, word.length))) continue;
            QTextLayout::FormatRange range;
            range.start = start + word.start;
            range.length = word.length;
            range.format = misspelt;
            ranges.push_back(range);
        }
    }
    // A long block is checked again whenever it is on screen; it never counts as done.
    if (!longBlock) {
        QTextBlock checked = block;
        checked.setUserState(generation_);
    }
    if (SameRanges(ranges, layout->formats())) return;
    layout->setFormats(ranges);
    formatting_ = true;
    document_->markContentsDirty(block.position(), block.length());
    formatting_ = false;
}

}  // namespace RTFEditor
