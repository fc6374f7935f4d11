#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QAbstractScrollArea;
class QTextBlock;
class QTextDocument;

namespace RTFEditor {

class SpellCheck;

// Marks misspelt words of a text box with a red wavy underline. The marks are formats of the view's text
// layout, never of the document: what the box hands on (plain text, HTML, the clipboard) never carries them.
// Only the blocks that change and those on screen are checked, so a key typed into a body of megabytes
// costs one paragraph, not the whole text. Works for QTextEdit and QPlainTextEdit.
class SpellHighlighter : public QObject {
    Q_OBJECT

  public:
    // Longer paragraphs are checked only where they are on screen, and again as they scroll.
    static constexpr int LongBlock = 20000;
    // A change of fewer blocks is checked at once; a larger one as it comes on screen.
    static constexpr int SmallChange = 4;

    SpellHighlighter(QAbstractScrollArea* view, QTextDocument* document, SpellCheck* check);

    // The view shows another document now.
    void SetDocument(QTextDocument* document);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ContentsChanged(int position, int removed, int added);
    void SpellingChanged();
    void Schedule();
    // Checks the blocks on screen that are not checked yet, and the one being typed in.
    void CheckVisible();
    void CheckBlock(const QTextBlock& block, int visibleFrom, int visibleTo);
    [[nodiscard]] QTextBlock FirstVisibleBlock(int* from, int* to) const;

    QPointer<QAbstractScrollArea> view_;
    QPointer<QTextDocument> document_;
    SpellCheck* check_;
    QTimer pass_;
    // Block states below this were checked against an older word list or language.
    int generation_ = 0;
    bool formatting_ = false;
};

}  // namespace RTFEditor
