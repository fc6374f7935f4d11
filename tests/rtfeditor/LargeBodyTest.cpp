/*
 * Pushes a body of over 4 MiB through loading, typing, formatting and switching formatting off. An
 * expected string is built next to the input and grows with the typing, so a lost or altered
 * character shows up in a plain comparison of the whole text.
 */
#include "BodyWindow.h"
#include "MailHtmlReader.h"
#include "QuietSuite.h"
#include "TestSuites.h"

#include <QTest>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

// A body of several megabytes with odd Unicode loads, edits, formats and comes out whole.
class LargeBodyTest : public QuietSuite {
    Q_OBJECT

  private slots:
    void severalMegabytesOfOddText() {
        const QString odd =
            u"Zeile Grüße 😀 👩‍👩‍👧 e\u0301\u0302\u0303 שלום مرحبا "
            u"\u202Eumgekehrt\u202C "
            u"\u200B\u200D\uFFFC "
            "<b>&amp;</b> \u00A0 \U0001F3F3\uFE0F\u200D\U0001F308 \u0E01\u0E33 \U00010348 \uFFFD"_s;
        QString text;
        QString expected;
        const int lines = 30000;
        // Per line, 8 covers up to five digits, a space and CR LF; 600000 is the long last line,
        // 150000 times the 4 UTF-16 units of "ä😀 ".
        text.reserve(lines * (odd.size() + 8) + 600000);
        for (int i = 0; i < lines; ++i) {
            const QString line = QString::number(i) + u' ' + odd;
            text += line + (i % 3 == 0 ? u"\r\n"_s : u"\n"_s);
            expected += line + u"\r\n"_s;
        }
        // One long paragraph without a break.
        const QString longLine = QString(u"ä😀 "_s).repeated(150000);
        text += longLine;
        expected += longLine;
        QVERIFY(text.toUtf8().size() > 4 * 1024 * 1024);

        BodyWindow w;
        w.box->SetText(text);
        QVERIFY(w.Show());
        QCOMPARE(w.box->GetPlainText(), expected);

        QTextEdit* area = w.box->TextArea();
        QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(area, u"Ende"_s);
        expected += u"Ende"_s;
        QCOMPARE(w.box->GetPlainText(), expected);

        QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(area, Qt::Key_B, Qt::ControlModifier);
        const ReadHtml read = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(read.ok, qPrintable(read.problems));
        // Each of the 30000 lines makes a block, and the long paragraph at the end makes one more.
        QCOMPARE(read.blocks.size(), lines + 1);
        QVERIFY(read.TagsAround(u"Ende"_s).contains(u"b"_s));
        QVERIFY(read.blocks.last().endsWith(u"Ende"_s));

        w.box->SetFormattingEnabled(false);
        QCOMPARE(w.box->GetPlainText(), expected);
    }
};

std::unique_ptr<QObject> MakeLargeBodyTest() {
    return std::make_unique<LargeBodyTest>();
}

#include "LargeBodyTest.moc"
