#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

class QImage;

namespace Skribol {

// The files of the images pasted into one mail, "Bild 1.png", "Bild 2.png", ...: in a folder made afresh in
// the user's temporary folder that only this user may enter, written without following a link. The files
// and the folder go when this ends, except those kept because the mail went back to the host holding them.
class PastedImages {
  public:
    PastedImages() = default;
    ~PastedImages();
    PastedImages(const PastedImages&) = delete;
    PastedImages& operator=(const PastedImages&) = delete;

    struct Saved {
        QString name;      // "Bild N.png"
        QString fullPath;  // empty when it could not be written
        QString failure;   // why, in German, for a person
    };
    // Writes the image as the next PNG file.
    [[nodiscard]] Saved Save(const QImage& image);
    // The files among these paths stay when this ends.
    void Keep(const QStringList& fullPaths);

  private:
    struct NewFile {
        bool created = false;
        QString failure;  // the system's reason, for a person; empty when written whole
    };
    // The system's part: the folder, a file made new in it (removed again where it could not be written
    // whole), a file removed, and the folder let go, removed where nothing of it is kept.
    [[nodiscard]] QString MakeFolder();
    [[nodiscard]] NewFile WriteNewFile(const QString& name, const QByteArray& bytes);
    void RemoveFile(const QString& name);
    void CloseFolder(bool remove);

    QString folder_;
    bool folderMade_ = false;
    // The folder's descriptor, where the system names files by it.
    int folderFd_ = -1;
    int next_ = 1;
    QStringList names_;
    QSet<QString> kept_;
};

}  // namespace Skribol
