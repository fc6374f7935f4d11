/*
 * Puts mime data of different kinds into the body of a BodyWindow, by pasting or by sending drag
 * events, and checks what arrives there and what goes out through FilesGiven and ImageGiven. Text
 * and simple formats end up in the body, while images and local files reach the owner through the
 * signals when there is no text to take. SetFormattingEnabled decides between rich and plain text,
 * and SetAcceptsFiles decides whether dropped files and images are taken at all.
 */
#include "BodyWindow.h"
#include "MailHtmlReader.h"
#include "QuietSuite.h"
#include "TestSuites.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a browser or file manager puts on the clipboard: an image, local files, HTML naming both, and text.
QMimeData* MixedData() {
    // Made on the heap and not deleted here, because the clipboard takes ownership of the mime
    // data it is given.
    auto* data = new QMimeData;
    // Each piece has its own check in the rich paste test: a style sheet, an image, a link to a
    // file, a web link, an inline colour and a table.
    data->setHtml(
        u"<html><head><style>p { color: #00ff00 }</style></head><body>"
        "<p>Vorher <b>fett</b><img src=\"file:///tmp/bild.png\"> <a href=\"file:///etc/passwd\">Datei</a> "
        "<a href=\"https://example.org/seite\">Web</a> <span style=\"color:#c00000\">rot</span></p>"
        "<table><tr><td>Zelle</td></tr></table></body></html>"_s);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    data->setImageData(image);
    data->setUrls({QUrl::fromLocalFile(u"/tmp/bild.png"_s), QUrl(u"file:///etc/passwd"_s)});
    // Shares no wording with the HTML, so the body shows which of the two forms was pasted.
    data->setText(u"Text aus der Zwischenablage"_s);
    return data;
}

}  // namespace

// Paste and drop take in what a mail body carries: text and simple formats; images and file links stay out.
class PasteTest : public QuietSuite {
    Q_OBJECT

  private slots:
    void richPasteKeepsTextAndLeavesOutTheRest() {
        BodyWindow w;
        QVERIFY(w.Show());
        w.Paste(MixedData());
        const QString html = w.box->GetHTML();
        const ReadHtml read = ReadMailHtml(html);
        QVERIFY2(read.ok, qPrintable(read.problems));
        // The image leaves no trace between "fett" and "Datei", and the link to the file keeps its
        // text although it loses its target.
        QVERIFY2(read.blocks.value(0) == u"Vorher fett Datei Web rot"_s, qPrintable(read.blocks.join(u'|')));
        // The table is dissolved, but the text of its cell stays as a block of its own.
        QVERIFY(read.blocks.contains(u"Zelle"_s));
        QVERIFY(read.TagsAround(u"fett"_s).contains(u"b"_s));
        QCOMPARE(read.HrefsAround(u"Web"_s), QStringList({u"https://example.org/seite"_s}));
        QCOMPARE(read.HrefsAround(u"Datei"_s), QStringList());
        QVERIFY(read.StylesAround(u"rot"_s).contains(u"color:#c00000"_s));
        // The page's style sheet arrives as inline style.
        QVERIFY(read.StylesAround(u"Vorher"_s).contains(u"color:#00ff00"_s));
        for (const char* tag : {"img", "table", "td"}) {
            QVERIFY2(!read.tagNames.contains(QString::fromLatin1(tag)), tag);
        }
        // Searches the raw HTML, so a file address would be found in any attribute, not just in
        // those the reader's lookups cover.
        QVERIFY2(!html.contains(u"file:"_s), qPrintable(html));
        // A text document holds an image as this one character, so its absence shows that no empty
        // image was left in the text.
        QVERIFY(!w.box->GetPlainText().contains(QChar(QChar::ObjectReplacementCharacter)));
    }

    void switchedOffPasteIsPlainText() {
        BodyWindow w;
        QVERIFY(w.Show());
        w.box->SetFormattingEnabled(false);
        w.Paste(MixedData());
        QCOMPARE(w.box->GetPlainText(), u"Text aus der Zwischenablage"_s);
        // The HTML here has the same words as the text, so only the tags can show that the formats
        // were left out. The leading space parts it from the first paste, which it follows at the
        // cursor.
        auto* data = new QMimeData;
        data->setHtml(u"<b>fett</b> <i>schräg</i>"_s);
        data->setText(u" fett schräg"_s);
        w.Paste(data);
        QCOMPARE(w.box->GetPlainText(), u"Text aus der Zwischenablage fett schräg"_s);
        const ReadHtml read = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(read.ok, qPrintable(read.problems));
        // Tags for structure are allowed here, as even plain text needs some. Links count as
        // formatting in this test.
        for (const QString& tag : read.tagNames) {
            QVERIFY2(tag != u"b"_s && tag != u"i"_s && tag != u"span"_s && tag != u"a"_s, qPrintable(tag));
        }
    }

    // Data without text gives the body nothing but the web addresses among its URLs; images and files are
    // handed on instead.
    void pasteWithoutText_data() {
        // kind picks the data to paste, pasted is the text the body must gain, and handedOn is
        // what the signals must deliver, joined with a bar.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("handedOn");
        QTest::newRow("image") << u"image"_s << QString() << u"image"_s;
        QTest::newRow("local files") << u"files"_s << QString() << u"/tmp/a.pdf|/etc/passwd"_s;
        QTest::newRow("web address") << u"web"_s << u"https://example.org/a?b=1"_s << QString();
    }

    void pasteWithoutText() {
        QFETCH(QString, kind);
        QFETCH(QString, pasted);
        QFETCH(QString, handedOn);
        // The outcome must be the same with formatting on and off. A new window for each round
        // keeps text and signals of the first out of the second.
        for (const bool formatting : {true, false}) {
            BodyWindow w;
            QVERIFY(w.Show());
            // Both signals write into this one list, so a signal that should not have come would
            // spoil the comparison as well.
            QStringList given;
            QObject::connect(w.box, &RTFEditor::RTFBox::FilesGiven,
                             [&](const QStringList& paths) { given << paths; });
            QObject::connect(w.box, &RTFEditor::RTFBox::ImageGiven,
                             [&](const QImage&) { given << u"image"_s; });
            w.box->SetFormattingEnabled(formatting);
            // Gives the body some text first, to show that a paste that adds nothing also removes
            // nothing.
            QTest::keyClicks(w.box->TextArea(), u"vorher "_s);
            auto* data = new QMimeData;
            if (kind == u"image"_s) {
                QImage image(8, 8, QImage::Format_RGB32);
                image.fill(Qt::blue);
                data->setImageData(image);
            } else if (kind == u"files"_s) {
                data->setUrls({QUrl::fromLocalFile(u"/tmp/a.pdf"_s), QUrl::fromLocalFile(u"/etc/passwd"_s)});
            } else {
                // A web address together with a local file: only the address is pasted, and the
                // table expects nothing to be handed on, so the file is dropped silently.
                data->setUrls({QUrl(u"https://example.org/a?b=1"_s), QUrl::fromLocalFile(u"/tmp/a.pdf"_s)});
            }
            w.Paste(data);
            QCOMPARE(w.box->GetPlainText(), u"vorher "_s + pasted);
            QCOMPARE(given.join(u'|'), handedOn);
        }
    }

    // Dropped files and a dropped image go to the owner, not into the text; refused where the owner takes
    // none. A drop of text is taken as a paste.
    void droppedFilesGoToTheOwnerAndTextIsTaken() {
        BodyWindow w;
        QVERIFY(w.Show());
        QWidget* viewport = w.box->TextArea()->viewport();
        const QPoint at(10, 10);
        QStringList filesGiven;
        QList<QImage> imagesGiven;
        QObject::connect(w.box, &RTFEditor::RTFBox::FilesGiven,
                         [&](const QStringList& paths) { filesGiven << paths; });
        QObject::connect(w.box, &RTFEditor::RTFBox::ImageGiven,
                         [&](const QImage& image) { imagesGiven << image; });
        // Plays a drag as Qt delivers it, to the viewport and not to the text area itself. If the
        // drag is refused on entering, no drop is sent and the result is false. The data is
        // borrowed and stays with the test.
        const auto dropped = [&](QMimeData& data) {
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            if (!enter.isAccepted()) return false;
            QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
            return event.isAccepted();
        };

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(u"/tmp/bild.png"_s), QUrl::fromLocalFile(u"/tmp/a b.pdf"_s)});
        // This text only repeats the file addresses, with the space written as %20. It must not
        // count as text of its own, or the addresses would land in the body.
        files.setText(u"file:///tmp/bild.png\nfile:///tmp/a%20b.pdf\n"_s);
        QMimeData image;
        image.setImageData(QImage(8, 8, QImage::Format_RGB32));
        w.box->SetAcceptsFiles(false);
        // Refused as the drag comes in, so that the pointer shows it at once.
        QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(!enter.isAccepted());
        // Neither files nor image may get through while the owner takes none, and neither signal
        // may fire.
        QVERIFY(!dropped(files));
        QVERIFY(!dropped(image));
        QVERIFY(filesGiven.isEmpty() && imagesGiven.isEmpty());
        w.box->SetAcceptsFiles(true);
        QVERIFY(dropped(files));
        QVERIFY(dropped(image));
        // The paths arrive decoded and in the order they were dropped: "a b.pdf" with a real
        // space.
        QCOMPARE(filesGiven, (QStringList{u"/tmp/bild.png"_s, u"/tmp/a b.pdf"_s}));
        QCOMPARE(imagesGiven.size(), 1);
        QCOMPARE(w.box->GetPlainText(), QString());
        // Files that come with a text of their own give the text.
        QMimeData named;
        named.setUrls({QUrl::fromLocalFile(u"/tmp/bild.png"_s)});
        named.setText(u"Bildunterschrift"_s);
        QVERIFY(dropped(named));
        // Still the two paths of the earlier drop, so this file was not handed on in addition to
        // its text.
        QCOMPARE(filesGiven.size(), 2);
        QCOMPARE(w.box->GetPlainText(), u"Bildunterschrift"_s);
        // Empties the body, so that the next comparison sees only what the next drop brings.
        w.box->SetText(QString());
        // So does a link to a file, as a browser drags it from a page: its HTML holds the link's text.
        QMimeData link;
        link.setUrls({QUrl::fromLocalFile(u"/tmp/a b.pdf"_s)});
        link.setHtml(u"<a href=\"file:///tmp/a%20b.pdf\">Bericht</a>"_s);
        // As plain text this is again just the address. The HTML has to decide here, and its link
        // text "Bericht" is what the body gets.
        link.setText(u"file:///tmp/a%20b.pdf"_s);
        QVERIFY(dropped(link));
        QCOMPARE(filesGiven.size(), 2);
        QCOMPARE(w.box->GetPlainText(), u"Bericht"_s);
        w.box->SetText(QString());

        QMimeData text;
        // HTML alone, without plain text or URLs: the word has to be taken from it and the image
        // left out.
        text.setHtml(u"<p>Abgelegt<img src=\"file:///tmp/bild.png\"></p>"_s);
        QDragEnterEvent enterText(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enterText);
        QVERIFY(enterText.isAccepted());
        // This drag also moves before it is dropped. The helper above leaves that step out.
        QDragMoveEvent move(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent drop(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        QCOMPARE(w.box->GetPlainText(), u"Abgelegt"_s);
        // The plain text could not show an image tag, so the HTML is searched for it as well.
        QVERIFY(!w.box->GetHTML().contains(u"img"_s));
    }
};

std::unique_ptr<QObject> MakePasteTest() {
    return std::make_unique<PasteTest>();
}

#include "PasteTest.moc"
