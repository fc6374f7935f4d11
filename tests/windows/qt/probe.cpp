// A small Widgets window of fixed layout: a line to type into and a button that writes the line's text to the
// file named on the command line, as UTF-8, and ends the program.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) return 2;
    const QString output = QString::fromLocal8Bit(argv[1]);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Qt-Probe"));
    window.setFixedSize(240, 100);
    QLineEdit line(&window);
    line.setGeometry(10, 10, 220, 30);
    QPushButton button(QStringLiteral("Fertig"), &window);
    button.setGeometry(10, 55, 220, 35);
    QObject::connect(&button, &QPushButton::clicked, &app, [&] {
        QFile file(output);
        if (file.open(QIODevice::WriteOnly)) file.write(line.text().toUtf8());
        file.close();
        app.quit();
    });
    window.show();
    line.setFocus();
    return QApplication::exec();
}
