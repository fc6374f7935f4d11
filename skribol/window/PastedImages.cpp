/*
 * Gives pasted images their names and decides which of the files outlive the mail. Save makes the
 * folder on its first usable image and records each completely written file in names_; Keep
 * collects in kept_ the names that must stay. The destructor removes the recorded files not kept,
 * then lets the folder go.
 */
#include "window/PastedImages.h"

#include <QBuffer>
#include <QImage>

namespace Skribol {

PastedImages::~PastedImages() {
    if (!folderMade_) return;
    bool anyKept = false;
    for (const QString& name : names_) {
        if (kept_.contains(name)) {
            anyKept = true;
            continue;
        }
        RemoveFile(name);
    }
    CloseFolder(!anyKept);
}

PastedImages::Saved PastedImages::Save(const QImage& image) {
    Saved saved{QStringLiteral("Bild %1.png").arg(next_), {}, {}};
    if (image.isNull()) {
        saved.failure = QStringLiteral("Die Zwischenablage enthält kein lesbares Bild.");
        return saved;
    }
    if (!folderMade_) {
        if (const QString failure = MakeFolder(); !failure.isEmpty()) {
            saved.failure =
                QStringLiteral("Der Ordner für eingefügte Bilder kann nicht angelegt werden: ") + failure;
            return saved;
        }
        folderMade_ = true;
    }
    QByteArray png;
    {
        QBuffer memory(&png);
        if (!memory.open(QIODevice::WriteOnly) || !image.save(&memory, "PNG")) {
            saved.failure = QStringLiteral("Das Bild lässt sich nicht als PNG schreiben.");
            return saved;
        }
    }
    const NewFile made = WriteNewFile(saved.name, png);
    if (!made.created) {
        saved.failure = QStringLiteral("Die Datei kann nicht angelegt werden: ") + made.failure;
        return saved;
    }
    // The number is used up as soon as a file was created, even if writing it failed: after a
    // failed "Bild 2.png" the next image becomes "Bild 3.png".
    ++next_;
    if (!made.failure.isEmpty()) {
        saved.failure = QStringLiteral("Das Bild kann nicht gespeichert werden: ") + made.failure;
        return saved;
    }
    names_.append(saved.name);
    saved.fullPath = folder_ + u'/' + saved.name;
    return saved;
}

void PastedImages::Keep(const QStringList& fullPaths) {
    if (!folderMade_) return;
    for (const QString& path : fullPaths) {
        // The added slash keeps out a neighbouring folder whose name merely begins like this one.
        if (path.startsWith(folder_ + u'/')) kept_.insert(path.mid(folder_.size() + 1));
    }
}

}  // namespace Skribol
