#pragma once

#include <QImage>
#include <QStringList>
#include <QTextEdit>

namespace RTFEditor {

class SpellCheck;

// The body's text area: takes in from the clipboard and from drops only what a mail body carries, and hands
// files and images on to its owner instead of writing them into the text; its context menu offers the
// spelling of the word under the pointer.
class BodyTextEdit : public QTextEdit {
    Q_OBJECT

  public:
    explicit BodyTextEdit(QWidget* parent = nullptr);

    void SetSpelling(SpellCheck* spelling) { spelling_ = spelling; }
    // Whether files and images may be dropped here; a paste hands them on in any case.
    void SetAcceptsFiles(bool accepts) { acceptsFiles_ = accepts; }

  signals:
    void FilesGiven(const QStringList& paths);
    void ImageGiven(const QImage& image);

  protected:
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Files or an image, which go to the owner rather than into the text.
    [[nodiscard]] static bool IsAttachment(const QMimeData* source);
    // Hands files or an image on; false when the data holds neither.
    bool GiveAttachment(const QMimeData& source);

    SpellCheck* spelling_ = nullptr;
    bool acceptsFiles_ = true;
};

}  // namespace RTFEditor
