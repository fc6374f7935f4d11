#include "BodyWindow.h"
#include "QuietSuite.h"
#include "TestSuites.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

QString LargeText() {
    QString text;
    const QString line =
        u"Zeile mit Grüßen und einem Fehlr darin, lang genug für eine Bildschirmzeile.\r\n"_s;
    while (text.size() < 5 * 1024 * 1024) text += line;
    return text + u"Ende"_s;
}

}  // namespace

// A body of megabytes comes in after the window's first paint, while the window keeps taking events.
class BodyFillTest : public QuietSuite {
    Q_OBJECT

  private slots:
    void aLargeBodyComesInAfterTheFirstPaint() {
        const QString text = LargeText();
        BodyWindow w;
        w.box->SetText(text);
        QTextEdit* area = w.box->TextArea();
        // Nothing of it yet: the window opens at once.
        QVERIFY(area->document()->isEmpty());
        QVERIFY(area->isReadOnly());

        // Between the pieces the event loop turns: other events are served while the body fills.
        int turns = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (area->isReadOnly()) ++turns;
        });
        tick.start();
        QVERIFY(w.Show());
        QTRY_VERIFY_WITH_TIMEOUT(!area->isReadOnly(), 20000);
        tick.stop();
        QVERIFY2(turns >= 3, qPrintable(QString::number(turns)));

        // As if set at once: all of it, nothing to undo, the cursor at the start, editable.
        QCOMPARE(w.box->GetPlainText(), text);
        QVERIFY(!area->document()->isUndoAvailable());
        QCOMPARE(area->textCursor().position(), 0);
        area->setFocus();
        QTest::keyClicks(area, u"Hallo "_s);
        QVERIFY(w.box->GetPlainText().startsWith(u"Hallo Zeile"_s));
        QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.box->GetPlainText(), text);
    }

    void readWhileFillingGivesTheWholeBody() {
        const QString text = LargeText();
        BodyWindow w;
        w.box->SetText(text);
        QVERIFY(w.Show());
        QVERIFY(w.box->TextArea()->isReadOnly());
        QCOMPARE(w.box->GetPlainText(), text);
        QVERIFY(w.box->GetHTML().contains(u"Ende"_s));
        QVERIFY(!w.box->TextArea()->isReadOnly());
    }

    void keysTypedWhileFillingAreAppliedOnceTheBodyIsIn() {
        // About 20 MB, as a large prefill brings it.
        QString text;
        const QString line = u"Sehr geehrte Damen und Herren, anbei die Unterlagen zum Vorgang.\r\n"_s;
        while (text.size() < 20 * 1024 * 1024) text += line;
        BodyWindow w;
        w.box->SetText(text);
        QVERIFY(w.Show());
        QTextEdit* area = w.box->TextArea();
        QVERIFY(area->isReadOnly());
        // The body says that it is still filling.
        QCOMPARE(area->placeholderText(), u"Der Text wird noch geladen …"_s);
        w.Type(u"Hallo Frau Meier,"_s);
        // A character composed by the input method, as a dead key gives it.
        QInputMethodEvent composed;
        composed.setCommitString(u"ü"_s);
        QApplication::sendEvent(area, &composed);
        QTest::keyClick(area, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!area->isReadOnly(), 120000);
        QVERIFY(area->placeholderText().isEmpty());
        QVERIFY(w.box->GetPlainText().startsWith(u"Hallo Frau Meier,ü\r\nSehr geehrte"_s));
        QCOMPARE(w.box->GetPlainText().size(), text.size() + 20);
        // Typing goes on where the typed keys ended.
        w.Type(u"X"_s);
        QVERIFY(w.box->GetPlainText().startsWith(u"Hallo Frau Meier,ü\r\nXSehr"_s));
    }

    void keysTypedWhileFillingLandWhereTheCursorWasPut() {
        // The window opens with the cursor at the end of the body; a large body is not there yet.
        const QString text = LargeText();
        BodyWindow w;
        w.box->SetText(text);
        QVERIFY(w.Show());
        QTextEdit* area = w.box->TextArea();
        QVERIFY(area->isReadOnly());
        w.box->MoveCursorToEnd();
        w.Type(u" Frau Meier"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!area->isReadOnly(), 120000);
        QCOMPARE(w.box->GetPlainText(), text + u" Frau Meier"_s);
        QVERIFY(area->textCursor().atEnd());
    }

    void aTextSetAnewWhileFillingStartsWithTheCursorAtItsStart() {
        const QString text = LargeText();
        BodyWindow w;
        w.box->SetText(text);
        QVERIFY(w.Show());
        w.box->MoveCursorToEnd();
        // Replaced before it was in, by a short text and then by a large one again.
        w.box->SetText(u"kurz"_s);
        w.box->SetText(text);
        QTextEdit* area = w.box->TextArea();
        QTRY_VERIFY_WITH_TIMEOUT(!area->isReadOnly(), 120000);
        QCOMPARE(area->textCursor().position(), 0);
    }

    void aBodyOfOneEndlessWordFillsInTimeThatGrowsWithItsLength() {
        // Megabytes without a space or a line break: wrapped inside the word, a piece at a time. Broken up
        // the usual way it would take minutes.
        const QString text(4 * 1024 * 1024, QChar(u'x'));
        BodyWindow w;
        w.box->SetText(text);
        QTextEdit* area = w.box->TextArea();
        // Cut into pieces all the same: the event loop turns between them.
        int turns = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (area->isReadOnly()) ++turns;
        });
        tick.start();
        QVERIFY(w.Show());
        QTRY_VERIFY_WITH_TIMEOUT(!area->isReadOnly(), 120000);
        tick.stop();
        QVERIFY2(turns >= 3, qPrintable(QString::number(turns)));
        QCOMPARE(w.box->GetPlainText(), text);
    }

    void ordinaryWordsStillWrapBetweenWords() {
        QString text;
        while (text.size() < 3000) text += u"Wort Straßenbahnhaltestelle ab Wohnung "_s;
        BodyWindow w;
        w.box->SetText(text);
        QVERIFY(w.Show());
        const QTextLayout* layout = w.box->TextArea()->document()->firstBlock().layout();
        QTRY_VERIFY(layout->lineCount() > 3);
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            QCOMPARE(text.at(line.textStart() + line.textLength() - 1), QChar(u' '));
        }
    }

    void aNewTextWhileFillingReplacesIt() {
        BodyWindow w;
        w.box->SetText(LargeText());
        QVERIFY(w.Show());
        w.box->SetText(u"kurz"_s);
        QVERIFY(!w.box->TextArea()->isReadOnly());
        QTest::qWait(100);
        QCOMPARE(w.box->GetPlainText(), u"kurz"_s);
    }
};

std::unique_ptr<QObject> MakeBodyFillTest() {
    return std::make_unique<BodyFillTest>();
}

#include "BodyFillTest.moc"
