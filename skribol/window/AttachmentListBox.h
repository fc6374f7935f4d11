#pragma once

#include <QListWidget>
#include <QStringList>

namespace Skribol {

// The list box of the attachment row: single selection; tells its owner of key presses, of double-clicks
// anywhere in it and of local files dropped on it.
class AttachmentListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit AttachmentListBox(QWidget* parent = nullptr);

    // Whether files may be dropped on the list.
    void SetAcceptsFiles(bool accepts) { acceptsFiles_ = accepts; }

  signals:
    void KeyDown(QKeyEvent* event);
    void MouseDoubleClick();
    void FilesDropped(const QStringList& paths);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    [[nodiscard]] QStringList LocalFiles(const QMimeData* data) const;

    bool acceptsFiles_ = true;
};

}  // namespace Skribol
