// The editor window with large content, in one process on the platform Qt is given (offscreen or xcb):
//   skribol_editor_content_bench typing BYTES KEYS   a key typed at the end of a body of BYTES, KEYS times;
//                                                    prints the median milliseconds per key
//   skribol_editor_content_bench body BYTES          the window built with a body of BYTES; prints the
//                                                    milliseconds to its first expose and until the body is
//                                                    in
//   skribol_editor_content_bench attachments COUNT   the window built with COUNT prefilled attachments;
//   prints
//                                                    the milliseconds to its first expose
// Spelling follows the machine's dictionaries: DICPATH=/nonexistent measures without any.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <rtfeditor/RTFBox.h>

#include "window/MailEditor.h"

namespace {

std::string Body(qint64 bytes) {
    const std::string line =
        "Position 17: Beratung und Umsetzung nach Aufwand, Preis wie vereinbart, mit einem Fehlr darin.\n";
    std::string body;
    body.reserve(static_cast<std::size_t>(bytes) + line.size());
    while (static_cast<qint64>(body.size()) < bytes) body += line;
    return body;
}

// Notes the first expose of a window.
class FirstExpose : public QObject {
  public:
    explicit FirstExpose(QElapsedTimer& clock) : clock_(clock) {}
    qint64 at = -1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && at < 0 && static_cast<QWindow*>(watched)->isExposed())
            at = clock_.elapsed();
        return false;
    }

  private:
    QElapsedTimer& clock_;
};

double Milliseconds(qint64 nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

int Typing(qint64 bytes, int keys) {
    QWidget window;
    auto* box = new RTFEditor::RTFBox(&window);
    window.resize(700, 500);
    box->resize(700, 500);
    box->SetText(QString::fromStdString(Body(bytes)));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QTextEdit* area = box->TextArea();
    if (!QTest::qWaitFor([&] { return !area->isReadOnly(); }, 60000)) return 1;
    area->setFocus();
    QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    std::vector<qint64> times;
    QElapsedTimer clock;
    const char* letters = "Fehlr und mehr ";
    for (int i = 0; i < keys; ++i) {
        clock.start();
        QTest::keyClick(area, letters[i % 15]);
        // The key's own work and what it queued (the check of what came on screen, the repaint).
        QCoreApplication::processEvents();
        times.push_back(clock.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    std::printf("key_ms %.3f\n", Milliseconds(times[times.size() / 2]));
    return 0;
}

int LargeBody(qint64 bytes) {
    QElapsedTimer clock;
    FirstExpose expose(clock);
    Varnok::SendMail::MailContentInfo content;
    content.TextBody = Body(bytes);
    content.HtmlMail = false;
    clock.start();
    Skribol::MailEditor editor(std::nullopt, {}, {}, {}, {}, {}, std::nullopt, content);
    editor.SetFormattingEnabled(false);
    editor.show();
    editor.windowHandle()->installEventFilter(&expose);
    QTextEdit* area = editor.findChild<RTFEditor::RTFBox*>(QStringLiteral("rtfBox"))->TextArea();
    if (!QTest::qWaitFor([&] { return expose.at >= 0 && !area->isReadOnly(); }, 60000)) return 1;
    std::printf("expose_ms %.3f filled_ms %.3f\n", static_cast<double>(expose.at),
                static_cast<double>(clock.elapsed()));
    return 0;
}

int Attachments(int count) {
    QTemporaryDir folder;
    std::string list;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Anlage-%1.pdf").arg(i, 5, 10, QChar(u'0'));
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(QByteArray(1500, 'x'));
        list += name.toStdString() + ";";
    }
    QElapsedTimer clock;
    FirstExpose expose(clock);
    Varnok::SendMail::MailContentInfo content;
    content.AttachmentsPath = folder.path().toStdString();
    content.Attachments = list;
    clock.start();
    Skribol::MailEditor editor(std::nullopt, {}, {}, {}, {}, {}, std::nullopt, content);
    editor.show();
    editor.windowHandle()->installEventFilter(&expose);
    if (!QTest::qWaitFor([&] { return expose.at >= 0; }, 60000)) return 1;
    std::printf("expose_ms %.3f\n", static_cast<double>(expose.at));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "typing" && argc == 4) return Typing(std::atoll(argv[2]), std::atoi(argv[3]));
    if (mode == "body" && argc == 3) return LargeBody(std::atoll(argv[2]));
    if (mode == "attachments" && argc == 3) return Attachments(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: %s typing BYTES KEYS | body BYTES | attachments COUNT\n", argv[0]);
    return 2;
}
