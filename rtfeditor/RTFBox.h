#pragma once

#include <memory>
#include <vector>

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QWidget>

class QTextEdit;

namespace RTFEditor {

class BodyTextEdit;
class FindBar;
class FormatToolBar;
class SpellCheck;
class SpellHighlighter;

// A rich-text body editor: a text area under a formatting tool bar.
class RTFBox : public QWidget {
    Q_OBJECT

  public:
    explicit RTFBox(QWidget* parent = nullptr);
    ~RTFBox() override;

    // A text this long is filled in after the control is first painted, a piece per turn of the event loop,
    // so that the window shows at once and stays usable meanwhile.
    static constexpr qsizetype LargeText = 512 * 1024;

    // Shows a plain text as the editable body: line breaks kept, no markup read.
    void SetText(const QString& text);
    // The body as plain text with CR LF line ends.
    [[nodiscard]] QString GetPlainText() const;
    // The body as a complete HTML document with inline styles only; empty for an empty body.
    [[nodiscard]] QString GetHTML() const;

    [[nodiscard]] bool FormattingEnabled() const;
    void SetFormattingEnabled(bool enabled);

    // Puts the cursor at the end of the body, in view. While a large text fills, it goes there once the text
    // is in, before the keys typed meanwhile, so that they land where the cursor was put.
    void MoveCursorToEnd();

    // The text area, for focus order and tests.
    [[nodiscard]] QTextEdit* TextArea() const;
    // The spelling of this mail; other boxes of the mail may share it.
    [[nodiscard]] SpellCheck* Spelling() const { return spelling_; }

    // Whether files and images may be dropped on the body (a paste hands them on in any case).
    void SetAcceptsFiles(bool accepts);

    // The view's magnification in percent: the text is drawn larger or smaller, the mail stays as it is.
    static constexpr int MinZoom = 50;
    static constexpr int MaxZoom = 300;
    static constexpr int ZoomStep = 10;
    [[nodiscard]] int Zoom() const { return zoom_; }
    void SetZoom(int percent);

  signals:
    // Files dropped or pasted on the body, and pasted images: for the owner to attach, never body text.
    void FilesGiven(const QStringList& paths);
    void ImageGiven(const QImage& image);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void DropFormatting();
    void ShowPlainText(const QString& text);
    // Appends the next piece of a large text; the last piece gives the body back to the user.
    void FillStep() const;
    // Whatever is still to come, at once: the body is read or replaced.
    void FinishFill() const;
    // The document lays itself out for a device of the zoomed resolution; a document put in later gets it
    // before it is painted.
    void ApplyZoom() const;
    void BuildActions();
    // The keys typed while the body filled, in the order they came.
    void ReplayTypedAhead() const;

    BodyTextEdit* textArea_;
    FormatToolBar* toolBar_;
    FindBar* findBar_;
    SpellCheck* spelling_;
    SpellHighlighter* highlighter_;
    bool formattingEnabled_ = true;
    // A large text on its way in: the document it is built in, and how far.
    mutable QPointer<QTextDocument> filling_;
    mutable QString pending_;
    mutable qsizetype pendingAt_ = 0;
    bool fillStarted_ = false;
    mutable bool cursorToEndWhenFilled_ = false;
    int zoom_ = 100;
    QImage zoomDevice_;
    mutable std::vector<std::unique_ptr<QEvent>> typedAhead_;
};

}  // namespace RTFEditor
