/*
 * Feeds plain text into an RTFBox and compares what comes out on two ways: GetPlainText directly,
 * and GetHTML after ReadMailHtml has parsed it. A table of inputs drives the first test, with one
 * expected text for each way. The second test starts from a formatted body and checks that SetText
 * leaves neither its text, its undo steps nor its bold state behind. Both hold the tags of the
 * HTML against kPlainTags.
 */
#include "BodyWindow.h"
#include "MailHtmlReader.h"
#include "QuietSuite.h"
#include "TestSuites.h"

#include <rtfeditor/RTFBox.h>

#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// Tags a plain body's HTML may hold; any other tag means part of the text was read as markup.
const QStringList kPlainTags = {QStringLiteral("html"), QStringLiteral("head"), QStringLiteral("meta"),
                                QStringLiteral("body"), QStringLiteral("div"),  QStringLiteral("p"),
                                QStringLiteral("br")};

}  // namespace

// A plain text given to SetText comes back from GetPlainText with CR LF line ends, and GetHTML shows the
// same text to a mail program, none of it taken as markup.
class RoundTripTest : public QuietSuite {
    Q_OBJECT

  private slots:
    void plainTextRoundTrip_data() {
        // QFETCH finds columns by name and type, so both must match here and in the test. "plain"
        // is what GetPlainText returns, "shown" the text read back from the HTML with LF between
        // lines.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("shown");

        QTest::newRow("one line") << u"Hallo Welt"_s << u"Hallo Welt"_s << u"Hallo Welt"_s;
        QTest::newRow("LF") << u"eins\nzwei\n\nvier"_s << u"eins\r\nzwei\r\n\r\nvier"_s
                            << u"eins\nzwei\n\nvier"_s;
        // A CR LF pair is one break, not two, and the break at the end is kept.
        QTest::newRow("CRLF") << u"eins\r\nzwei\r\n"_s << u"eins\r\nzwei\r\n"_s << u"eins\nzwei\n"_s;
        QTest::newRow("lone CR") << u"eins\rzwei"_s << u"eins\r\nzwei"_s << u"eins\nzwei"_s;
        QTest::newRow("only a line break") << u"\n"_s << u"\r\n"_s << u"\n"_s;
        const QString markup =
            u"<b>fett</b> &amp; <a href=\"x\">y</a> <!-- c --> <script>alert(1)</script>"_s;
        // Even "&amp;" has to come back as those five characters; decoding it to "&" would mean
        // the text was read as HTML.
        QTest::newRow("markup") << markup << markup << markup;
        const QString quotes = u"\"doppelt\" 'einfach' a<b & c>d"_s;
        QTest::newRow("quotes") << quotes << quotes << quotes;
        // HTML collapses runs of spaces and drops them at line edges unless told otherwise, so
        // these would be the first to go.
        const QString spaces = u"  zwei vorn,   drei innen,\tTab, hinten  "_s;
        QTest::newRow("spaces and tab") << spaces << spaces << spaces;
        // The e with its combining accent must not be merged into one character, and U+FFFC, which
        // Qt also uses for inline objects, has to stay ordinary text here.
        const QString unicode =
            u"Grüße aus Köln — ½ € 😀 👩‍👩‍👧 e\u0301 שלום مرحبا \u202Eumgekehrt\u202C \uFFFC"_s;
        QTest::newRow("unicode") << unicode << unicode << unicode;
        QTest::newRow("no-break space") << u"a\u00A0b"_s << u"a\u00A0b"_s << u"a b"_s;
        QTest::newRow("U+2028 and U+2029") << u"a\u2028b\u2029c"_s << u"a\r\nb\r\nc"_s << u"a\nb\nc"_s;
        // QTextDocument uses these two code points to mark where a frame begins and ends, so they
        // come back as U+FFFD instead.
        QTest::newRow("Qt frame marks")
            << u"a\uFDD0b\uFDD1c"_s << u"a\uFFFDb\uFFFDc"_s << u"a\uFFFDb\uFFFDc"_s;
        QTest::newRow("control characters") << u"a\u0001b\u001Bc"_s << u"a\u0001b\u001Bc"_s << u"abc"_s;
        // A string literal cannot hold half a surrogate pair, so it is put in by index. The plain
        // text keeps it, while the HTML shows U+FFFD in its place.
        QString loneSurrogate = u"a b"_s;
        loneSurrogate[1] = QChar(0xD800);
        QTest::newRow("lone surrogate") << loneSurrogate << loneSurrogate << u"a\uFFFDb"_s;
        QTest::newRow("empty") << QString() << QString() << QString();
    }

    void plainTextRoundTrip() {
        QFETCH(QString, input);
        QFETCH(QString, plain);
        QFETCH(QString, shown);
        RTFEditor::RTFBox box;
        box.SetText(input);
        QCOMPARE(box.GetPlainText(), plain);
        const QString html = box.GetHTML();
        // An empty body must give empty HTML rather than an empty page, so there is nothing to
        // parse.
        if (shown.isEmpty()) {
            QCOMPARE(html, QString());
            return;
        }
        const ReadHtml read = ReadMailHtml(html);
        QVERIFY2(read.ok, qPrintable(read.problems));
        QCOMPARE(read.PlainBlocks(), shown);
        for (const QString& tag : read.tagNames) QVERIFY2(kPlainTags.contains(tag), qPrintable(tag));
    }

    // SetText replaces a typed, formatted body with the plain text alone, and leaves nothing to undo into
    // the old one.
    void setTextReplacesTheBody() {
        BodyWindow w;
        QVERIFY(w.Show());
        // Bold is switched on before typing, so the old body holds formatted text and the cursor
        // carries a bold format.
        QTest::keyClick(w.box->TextArea(), Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(w.box->TextArea(), u"alt"_s);
        w.box->SetText(u"neu\nZeile"_s);
        QCOMPARE(w.box->GetPlainText(), u"neu\r\nZeile"_s);
        QVERIFY(!w.box->TextArea()->document()->isUndoAvailable());
        // Typing goes on at the end of the new text. Had the bold format survived SetText, "
        // getippt" would bring in a tag outside kPlainTags.
        QTest::keyClick(w.box->TextArea(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(w.box->TextArea(), u" getippt"_s);
        const ReadHtml read = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(read.ok, qPrintable(read.problems));
        for (const QString& tag : read.tagNames) QVERIFY2(kPlainTags.contains(tag), qPrintable(tag));
        QVERIFY(!w.Tool("actionBold")->isChecked());
    }
};

std::unique_ptr<QObject> MakeRoundTripTest() {
    return std::make_unique<RoundTripTest>();
}

#include "RoundTripTest.moc"
