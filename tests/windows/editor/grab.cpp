// Writes what the X display shows of one window as a picture: grab WINDOW-ID FILE, PNG or PPM by the file's
// suffix. Run on Linux against the display Wine draws on, so the picture is what a user sees there.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 3) return 2;
    const auto window = static_cast<WId>(QString::fromLocal8Bit(argv[1]).toULongLong());
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    return !picture.isNull() && picture.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
