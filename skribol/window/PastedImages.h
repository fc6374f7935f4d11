#pragma once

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
    [[nodiscard]] QString MakeFolder();

    QString folder_;
    // The folder's descriptor; on Windows 0 once it is made.
    int folderFd_ = -1;
    int next_ = 1;
    QStringList names_;
    QSet<QString> kept_;
};

}  // namespace Skribol
