#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include <varnok/records/SendMail.h>

class QImage;
class QPushButton;

namespace Skribol {

class AttachmentListBox;
class PastedImages;

// The attachment row of the editor: the list of files with "+" at its top right and "-" at its bottom
// right. Editable until a prefill from the host switches it to read-only for good.
class AttachmentList : public QWidget {
    Q_OBJECT

  public:
    static constexpr int ListHeight = 69;
    static constexpr int ButtonColumnWidth = 30;
    static constexpr int ButtonWidth = 20;
    static constexpr int AddButtonHeight = 20;
    static constexpr qreal ReadOnlyOpacity = 0.3;
    // The full path of an entry; its text is the display text.
    static constexpr int FullPathRole = Qt::UserRole;

    explicit AttachmentList(QWidget* parent = nullptr);
    ~AttachmentList() override;

    [[nodiscard]] AttachmentListBox* List() const { return lstAttachments; }
    [[nodiscard]] QPushButton* AddButton() const { return btnAddAttachment; }
    [[nodiscard]] QPushButton* DelButton() const { return btnDelAttachment; }
    [[nodiscard]] bool IsReadOnly() const { return readOnly_; }

    // Adds the file at FullFileName, shown under FileName, unless it is missing or already listed.
    void SetAttachment(const QString& FileName, const QString& FullFileName);
    // Fills the list from the host's record and makes it read-only, when the record names a directory.
    void Prefill(const Varnok::SendMail::MailContentInfo& content);
    // Files dropped or pasted elsewhere in the window; a read-only list refuses them with a box that says so.
    void AddFiles(const QStringList& paths);
    // A pasted image, attached as the next "Bild N.png"; what prevents it is said in a box.
    void AttachImage(const QImage& image);
    // The pasted images still listed stay after the window, for the mail the host was handed.
    void KeepPastedImages();
    // The full paths for the collected record; absent for an empty list.
    [[nodiscard]] std::optional<std::string> Collect() const;

  private slots:
    void btnAddAttachment_Click();
    void btnDelAttachment_Click();
    void lstAttachments_KeyDown(QKeyEvent* event);
    void lstAttachments_MouseDoubleClick();
    void lstAttachments_FilesDropped(const QStringList& paths);

  private:
    void SwitchToReadOnly();
    // In a read-only list nothing may be added: says so, and gives true.
    bool RefusedAsReadOnly();
    void RemoveSelected();

    AttachmentListBox* lstAttachments;
    QPushButton* btnAddAttachment;
    QPushButton* btnDelAttachment;
    bool readOnly_ = false;
    // The full paths listed, so that a new entry is checked against all of them at once.
    QSet<QString> fullPaths_;
    std::unique_ptr<PastedImages> pastedImages_;
};

}  // namespace Skribol
