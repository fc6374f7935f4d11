/*
 * Composes bodies as a user would, by typing, tool clicks, pasting and a colour dialog, and reads
 * GetHTML back through ReadMailHtml to see the formats as tags and styles. The plain text is
 * compared as well, so list marks and numbering are checked in both forms. The colour helper is
 * armed before the click that opens the dialog, so that it also works when the click itself waits
 * for the dialog to close.
 */
#include "BodyWindow.h"
#include "MailHtmlReader.h"
#include "QuietSuite.h"
#include "TestSuites.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Picks a colour in the colour dialog the tool bar opens, as soon as it is up.
void ChooseColorWhenAsked(const QColor& color) {
    // Without a parent the timer outlives this call; it deletes itself once a dialog has been
    // accepted.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, color] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        // Until the dialog is up, return and try again at the next tick, 10 ms later.
        if (dialog == nullptr) return;
        dialog->setCurrentColor(color);
        dialog->accept();
        // Deferred, because the timer is still sending the signal that runs this code.
        timer->deleteLater();
    });
    timer->start(10);
}

}  // namespace

// GetHTML as a mail program reads it: a parser that is not ours finds the formats as inline markup.
class MailHtmlTest : public QuietSuite {
    Q_OBJECT

  private slots:
    void composedBodyReadsAsInlineMarkup() {
        BodyWindow w;
        QVERIFY(w.Show());
        QTextEdit* area = w.box->TextArea();
        const QString greeting = u"Grüße & Küsse <3 \"zitiert\" 'einfach' 😀"_s;
        // The text goes beyond ASCII, so it needs Type, which sends such characters as key text.
        w.Type(greeting);
        QTest::keyClick(area, Qt::Key_Return);
        QVERIFY(w.ClickTool("actionBulletList"));
        QTest::keyClicks(area, u"eins"_s);
        QTest::keyClick(area, Qt::Key_Return);
        QTest::keyClicks(area, u"zwei"_s);
        QTest::keyClick(area, Qt::Key_Return);
        QVERIFY(w.ClickTool("actionBulletList"));
        QTest::keyClick(area, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(area, u"fett"_s);
        QTest::keyClick(area, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(area, u" normal"_s);
        QTest::keyClick(area, Qt::Key_Return);
        ChooseColorWhenAsked(QColor(0xc0, 0x00, 0x00));
        QVERIFY(w.ClickTool("actionTextColor"));
        QTest::keyClicks(area, u"rot"_s);

        const QString html = w.box->GetHTML();
        QVERIFY(html.contains(greeting.sliced(0, 5)));  // non-ASCII stays as characters, not entities
        const ReadHtml read = ReadMailHtml(html);
        QVERIFY2(read.ok, qPrintable(read.problems));
        QCOMPARE(read.blocks, QStringList({greeting, u"eins"_s, u"zwei"_s, u"fett normal"_s, u"rot"_s}));
        // li comes last, so no other tag stands between the item and its text.
        QVERIFY(read.TagsAround(u"eins"_s).endsWith(u"li"_s));
        QVERIFY(read.TagsAround(u"eins"_s).contains(u"ul"_s));
        QVERIFY(read.TagsAround(u"fett"_s).contains(u"b"_s));
        QVERIFY(!read.TagsAround(u"normal"_s).contains(u"b"_s));
        QVERIFY2(read.StylesAround(u"rot"_s).contains(u"color:#c00000"_s),
                 qPrintable(read.StylesAround(u"rot"_s)));
        QVERIFY(!read.StylesAround(u"fett"_s).contains(u"color"_s));
        QCOMPARE(w.box->GetPlainText(), greeting + u"\r\n- eins\r\n- zwei\r\nfett normal\r\nrot"_s);
    }

    // Nesting that pasted HTML brings stays nesting; a numbered list broken by a paragraph counts on.
    void nestedAndResumedLists() {
        BodyWindow w;
        QVERIFY(w.Show());
        QTextEdit* area = w.box->TextArea();
        auto* data = new QMimeData;
        data->setHtml(u"<ul><li>außen<ul><li>innen</li></ul></li><li>wieder außen</li></ul>"_s);
        w.Paste(data);
        QTest::keyClick(area, Qt::Key_Return);
        QTest::keyClick(area, Qt::Key_Return);
        QVERIFY(w.ClickTool("actionNumberedList"));
        for (const QString& item : {u"eins"_s, u"zwei"_s}) {
            QTest::keyClicks(area, item);
            QTest::keyClick(area, Qt::Key_Return);
        }
        QTest::keyClicks(area, u"drei"_s);
        // Up goes from "drei" to "zwei", and the click takes that middle item out, leaving a
        // numbered item on either side of a plain paragraph.
        QTest::keyClick(area, Qt::Key_Up);
        QVERIFY(w.ClickTool("actionNumberedList"));

        const QString plain = w.box->GetPlainText();
        QVERIFY2(plain.endsWith(u"1. eins\r\nzwei\r\n2. drei"_s), qPrintable(plain));
        const ReadHtml read = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(read.ok, qPrintable(read.problems));
        // Two of each tag: the outer item and list around the inner ones. "wieder" has one li,
        // being back on the outer level.
        QCOMPARE(read.TagsAround(u"innen"_s).count(u"li"_s), 2);
        QCOMPARE(read.TagsAround(u"innen"_s).count(u"ul"_s), 2);
        QCOMPARE(read.TagsAround(u"wieder"_s).count(u"li"_s), 1);
        QCOMPARE(read.tagNames.count(u"ol"_s), 2);
        // An ol counts from 1 by itself, so the second list must carry a start of 2 for "drei" to
        // keep its number.
        QVERIFY(read.HasAttribute(u"ol"_s, u"start"_s, u"2"_s));
        QCOMPARE(read.TagsAround(u"zwei"_s).count(u"li"_s), 0);
    }

    void emptyBodyGivesEmptyHtml() {
        BodyWindow w;
        QVERIFY(w.Show());
        QCOMPARE(w.box->GetHTML(), QString());
        QCOMPARE(w.box->GetPlainText(), QString());
        QTextEdit* area = w.box->TextArea();
        QTest::keyClicks(area, u"x"_s);
        QVERIFY(!w.box->GetHTML().isEmpty());
        // Deleting the only character must lead back to an empty string, not to the markup of an
        // empty paragraph.
        QTest::keyClick(area, Qt::Key_Backspace);
        QCOMPARE(w.box->GetHTML(), QString());
        // A list and bold without any text still make an empty body: neither may leave markup in
        // the result.
        QVERIFY(w.ClickTool("actionBulletList"));
        QTest::keyClick(area, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(w.box->GetHTML(), QString());
        w.box->SetText(QString());
        QCOMPARE(w.box->GetHTML(), QString());
    }
};

std::unique_ptr<QObject> MakeMailHtmlTest() {
    return std::make_unique<MailHtmlTest>();
}

#include "MailHtmlTest.moc"
