/*
 * Keeps a mail's attachments as rows of a list widget, each showing a display text and carrying
 * its full path as item data. Files from the dialog, a drop, a pasted image or the prefilled
 * content all pass through SetAttachment, which drops duplicates and paths without a file. A set
 * of full paths mirrors the rows for the duplicate check, so adding and removing must change both.
 * Prefilled attachments turn the list read-only, and nothing here turns that back.
 */
#include "window/AttachmentList.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "window/AttachmentListBox.h"
#include "window/AttachmentPaths.h"
#include "window/FailureBox.h"
#include "window/FileOpener.h"
#include "window/PastedImages.h"

namespace Skribol {
namespace {

QPushButton* MakeExtraBoldButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    QFont font = button->font();
    font.setWeight(QFont::ExtraBold);
    button->setFont(font);
    return button;
}

// An absent text and an empty one count alike as not given.
bool IsPresentText(const std::optional<std::string>& text) {
    return text.has_value() && !text->empty();
}

}  // namespace

AttachmentList::AttachmentList(QWidget* parent)
    : QWidget(parent),
      lstAttachments(new AttachmentListBox(this)),
      btnAddAttachment(MakeExtraBoldButton(QStringLiteral("+"), QStringLiteral("btnAddAttachment"), this)),
      btnDelAttachment(MakeExtraBoldButton(QStringLiteral("-"), QStringLiteral("btnDelAttachment"), this)) {
    lstAttachments->setObjectName(QStringLiteral("lstAttachments"));
    lstAttachments->setFixedHeight(ListHeight);
    lstAttachments->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnAddAttachment->setFixedSize(ButtonWidth, AddButtonHeight);
    btnDelAttachment->setFixedWidth(ButtonWidth);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(lstAttachments, 0, 0);
    // Both buttons share one grid cell, held apart by their top and bottom alignment.
    grid->addWidget(btnAddAttachment, 0, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(btnDelAttachment, 0, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->setColumnStretch(0, 1);
    grid->setColumnMinimumWidth(1, ButtonColumnWidth);

    connect(btnAddAttachment, &QPushButton::clicked, this, &AttachmentList::btnAddAttachment_Click);
    connect(btnDelAttachment, &QPushButton::clicked, this, &AttachmentList::btnDelAttachment_Click);
    connect(lstAttachments, &AttachmentListBox::KeyDown, this, &AttachmentList::lstAttachments_KeyDown);
    connect(lstAttachments, &AttachmentListBox::MouseDoubleClick, this,
            &AttachmentList::lstAttachments_MouseDoubleClick);
    connect(lstAttachments, &AttachmentListBox::FilesDropped, this,
            &AttachmentList::lstAttachments_FilesDropped);
}

AttachmentList::~AttachmentList() = default;

// Does not look at readOnly_: Prefill relies on it to fill the list, so callers acting for the
// user do the check themselves.
void AttachmentList::SetAttachment(const QString& FileName, const QString& FullFileName) {
    // A listed path keeps its entry; otherwise one look at the file tells whether it exists and its size.
    if (fullPaths_.contains(FullFileName)) return;
    const std::optional<std::int64_t> bytes = AttachmentPaths::FileSize(FullFileName);
    if (!bytes) return;
    const QString text = AttachmentPaths::DisplayText(FileName, *bytes);
    fullPaths_.insert(FullFileName);
    auto* item = new QListWidgetItem(text);
    // The display text is made from the name and the size, so the path is kept beside it;
    // removing, opening and collecting read it from here.
    item->setData(FullPathRole, FullFileName);
    lstAttachments->addItem(item);
}

// Without both texts, or when the path is no directory, the list stays empty and editable. Past
// these checks it becomes read-only even if no item named an existing file.
void AttachmentList::Prefill(const Varnok::SendMail::MailContentInfo& content) {
    if (!IsPresentText(content.AttachmentsPath) || !IsPresentText(content.Attachments)) return;
    const QString path = QString::fromStdString(*content.AttachmentsPath);
    if (!AttachmentPaths::IsDirectory(path)) return;

    const QString directory = path.trimmed();
    const QStringList items =
        AttachmentPaths::SplitItems(QString::fromStdString(*content.Attachments).trimmed());
    for (const QString& item : items) {
        // SetAttachment itself leaves out a path that names no file.
        SetAttachment(item, AttachmentPaths::Join(directory, item.trimmed()));
    }
    SwitchToReadOnly();
}

// Tells the user as well as the caller: on true the box has been shown, and the caller only has to
// return.
bool AttachmentList::RefusedAsReadOnly() {
    if (!readOnly_) return false;
    ShowFailureBox(this,
                   QStringLiteral("Dieser Mail kann nichts angehängt werden: ihre Anlagen sind vorgegeben."));
    return true;
}

void AttachmentList::AddFiles(const QStringList& paths) {
    if (RefusedAsReadOnly()) return;
    for (const QString& path : paths) SetAttachment(QFileInfo(path).fileName(), path);
}

// A pasted image has no file yet, so it is saved first and then listed like any other path. The
// store is created by the first paste; an empty fullPath marks a failed save, whose reason goes
// into the box.
void AttachmentList::AttachImage(const QImage& image) {
    if (RefusedAsReadOnly()) return;
    if (!pastedImages_) pastedImages_ = std::make_unique<PastedImages>();
    const PastedImages::Saved saved = pastedImages_->Save(image);
    if (saved.fullPath.isEmpty()) {
        ShowFailureBox(this,
                       QStringLiteral("Das eingefügte Bild kann nicht angehängt werden. ") + saved.failure);
        return;
    }
    SetAttachment(saved.name, saved.fullPath);
}

// Passes on the paths still listed, so an image whose row was removed is not among them. Without a
// paste there is no store and nothing to do.
void AttachmentList::KeepPastedImages() {
    if (!pastedImages_) return;
    QStringList paths;
    for (int row = 0; row < lstAttachments->count(); ++row)
        paths << lstAttachments->item(row)->data(FullPathRole).toString();
    pastedImages_->Keep(paths);
}

// An empty list gives nullopt rather than an empty text; otherwise the paths are joined in the
// order of the rows.
std::optional<std::string> AttachmentList::Collect() const {
    if (lstAttachments->count() == 0) return std::nullopt;
    QStringList paths;
    for (int row = 0; row < lstAttachments->count(); ++row)
        paths << lstAttachments->item(row)->data(FullPathRole).toString();
    return AttachmentPaths::Collected(paths).toStdString();
}

// Disabling the delete button also blocks the delete keys, since lstAttachments_KeyDown asks for
// its state.
void AttachmentList::SwitchToReadOnly() {
    readOnly_ = true;
    for (QPushButton* button : {btnAddAttachment, btnDelAttachment}) {
        button->setEnabled(false);
        // One effect per button: a widget takes ownership of its effect, and setting the same one
        // on a second widget would take it from the first.
        auto* effect = new QGraphicsOpacityEffect(button);
        effect->setOpacity(ReadOnlyOpacity);
        button->setGraphicsEffect(effect);
    }
    // A role, not a colour: the list follows later changes of the system colours.
    lstAttachments->viewport()->setBackgroundRole(QPalette::Button);
    lstAttachments->SetAcceptsFiles(false);
}

// Removes one row per call, the first of the selection.
void AttachmentList::RemoveSelected() {
    const QList<QListWidgetItem*> selected = lstAttachments->selectedItems();
    if (selected.isEmpty()) return;
    // takeItem hands the item over to the caller, hence the delete, and the path has to be read
    // before it. Taking the path out of the set lets the same file be attached again later.
    QListWidgetItem* item = lstAttachments->takeItem(lstAttachments->row(selected.front()));
    fullPaths_.remove(item->data(FullPathRole).toString());
    delete item;
}

void AttachmentList::btnAddAttachment_Click() {
    // Modal to this window only, and not waited for: other editor windows stay usable.
    auto* dialog = new QFileDialog(window());
    // Several files at once, as the file managers select them.
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // open() returns at once, so no code here is left to delete the dialog after it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // With this as context, the connection ends with the list, and the lambda cannot run on a
    // destroyed object.
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        for (const QString& file : files) {
            if (!file.isEmpty()) SetAttachment(QFileInfo(file).fileName(), file);
        }
    });
    dialog->open();
}

void AttachmentList::btnDelAttachment_Click() {
    RemoveSelected();
}

void AttachmentList::lstAttachments_KeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Delete && event->key() != Qt::Key_Backspace) return;
    if (btnDelAttachment->isEnabled()) RemoveSelected();
}

// Opening works in a read-only list too, as it changes nothing; it needs exactly one selected row.
void AttachmentList::lstAttachments_MouseDoubleClick() {
    const QList<QListWidgetItem*> selected = lstAttachments->selectedItems();
    if (selected.size() != 1) return;
    FileOpener::Open(selected.front()->data(FullPathRole).toString(), this);
}

// Returns without a box when read-only, unlike AddFiles, which explains the refusal to the user.
void AttachmentList::lstAttachments_FilesDropped(const QStringList& paths) {
    if (readOnly_) return;
    for (const QString& path : paths) SetAttachment(QFileInfo(path).fileName(), path);
}

}  // namespace Skribol
