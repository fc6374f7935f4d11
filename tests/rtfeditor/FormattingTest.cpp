/*
 * Drives the body of a shown BodyWindow with key presses and tool bar clicks, then checks the
 * outcome in the plain text, in the state of the tools and in the HTML as ReadMailHtml parses it.
 * Each test builds its own window and calls Show before it sends a key, so that the window is
 * active and the body has the focus. The _data slots fill tables, and the slot of the same name
 * runs once for each row. The last two tests cover SetFormattingEnabled, which blocks new formats
 * and also removes present ones.
 */
#include "BodyWindow.h"
#include "MailHtmlReader.h"
#include "QuietSuite.h"
#include "TestSuites.h"

#include <QAction>
#include <QComboBox>
#include <QFontInfo>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

// Lets the data table carry a Qt::Key: addColumn and QFETCH handle their values through the
// metatype system.
Q_DECLARE_METATYPE(Qt::Key)

namespace {

// Keeps order and repeats, and drops structural tags such as html, body and p, so that a test can
// compare exact lists. For example html, body, ul, li becomes ul, li. Links are dropped too, as
// the tag a is not in the list.
QStringList FormattingTags(const QStringList& tags) {
    QStringList found;
    for (const QString& tag : tags) {
        if (tag == u"b"_s || tag == u"i"_s || tag == u"u"_s || tag == u"span"_s || tag == u"ul"_s ||
            tag == u"ol"_s || tag == u"li"_s) {
            found.append(tag);
        }
    }
    return found;
}

}  // namespace

// Formatting as the user makes it: shortcuts and tool bar clicks on a shown window, read back from GetHTML.
class FormattingTest : public QuietSuite {
    Q_OBJECT

  private slots:
    // Each row names the key, the tool that must follow it and the HTML tag that must come out.
    void shortcutFormatsTyping_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("tag");
        QTest::newRow("Ctrl+B") << Qt::Key_B << u"actionBold"_s << u"b"_s;
        QTest::newRow("Ctrl+I") << Qt::Key_I << u"actionItalic"_s << u"i"_s;
        QTest::newRow("Ctrl+U") << Qt::Key_U << u"actionUnderline"_s << u"u"_s;
    }

    void shortcutFormatsTyping() {
        QFETCH(Qt::Key, key);
        QFETCH(QString, action);
        QFETCH(QString, tag);
        BodyWindow w;
        QVERIFY(w.Show());
        QTextEdit* area = w.box->TextArea();
        QAction* tool = w.Tool(action.toLatin1().constData());
        QVERIFY(tool != nullptr);

        // Nothing is selected here, so each press of the shortcut switches the format for the text
        // typed next. The first press starts it and the second ends it, which leaves one formatted
        // word between two plain ones.
        QTest::keyClicks(area, u"vorher "_s);
        QTest::keyClick(area, key, Qt::ControlModifier);
        QVERIFY(tool->isChecked());
        QTest::keyClicks(area, u"formatiert"_s);
        QTest::keyClick(area, key, Qt::ControlModifier);
        QVERIFY(!tool->isChecked());
        QTest::keyClicks(area, u" nachher"_s);

        QCOMPARE(w.box->GetPlainText(), u"vorher formatiert nachher"_s);
        const ReadHtml read = ReadMailHtml(w.box->GetHTML());
        // Has to come before the tag checks: TagsAround gives an empty list for text that no run
        // holds, so the two negative checks below would also pass on HTML that was not read.
        QVERIFY2(read.ok, qPrintable(read.problems));
        QVERIFY(read.TagsAround(u"formatiert"_s).contains(tag));
        QVERIFY(!read.TagsAround(u"vorher"_s).contains(tag));
        QVERIFY(!read.TagsAround(u"nachher"_s).contains(tag));

        // The tool button shows the format where the cursor stands.
        QTest::keyClick(area, Qt::Key_Home);
        QVERIFY(!tool->isChecked());
        // "vorher " has 7 characters, so 10 steps to the right put the cursor behind "for", well
        // inside the formatted word.
        for (int i = 0; i < 10; ++i) QTest::keyClick(area, Qt::Key_Right);
        QVERIFY(tool->isChecked());
    }

    // The shortcut belongs to the body: pressed in another text box of the window it formats nothing.
    void shortcutStaysInTheBody() {
        BodyWindow w;
        QVERIFY(w.Show());
        w.subject->setFocus();
        QTest::keyClick(w.subject, Qt::Key_B, Qt::ControlModifier);
        // The button must stay off, and the word typed next must be plain too: together they show
        // that no format was left waiting for the next typing in the body.
        QVERIFY(!w.Tool("actionBold")->isChecked());
        w.box->TextArea()->setFocus();
        QTest::keyClicks(w.box->TextArea(), u"Text"_s);
        const ReadHtml read = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(read.ok, qPrintable(read.problems));
        QVERIFY(!read.TagsAround(u"Text"_s).contains(u"b"_s));
    }

    void undoAndRedoByKeys() {
        BodyWindow w;
        QVERIFY(w.Show());
        QTextEdit* area = w.box->TextArea();
        QTest::keyClicks(area, u"Hallo"_s);
        // With the whole word selected, Ctrl+B changes text that is already there, which makes it
        // an undo step of its own after the typing.
        QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(area, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(ReadMailHtml(w.box->GetHTML()).TagsAround(u"Hallo"_s).contains(u"b"_s));

        // The first undo takes back only the bold, so the word has to stay. The second takes back
        // all five typed letters at once, because typing in a row is merged into one step.
        QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
        const ReadHtml undone = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(undone.ok, qPrintable(undone.problems));
        QVERIFY(!undone.TagsAround(u"Hallo"_s).contains(u"b"_s));
        QCOMPARE(w.box->GetPlainText(), u"Hallo"_s);
        QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.box->GetPlainText(), QString());

        // Redo runs through the same two steps in the order they were made: first the word, then
        // its bold.
        QTest::keyClick(area, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(w.box->GetPlainText(), u"Hallo"_s);
        QTest::keyClick(area, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(ReadMailHtml(w.box->GetHTML()).TagsAround(u"Hallo"_s).contains(u"b"_s));
        QVERIFY(w.Tool("actionUndo")->isEnabled());
        // Both steps are applied again, so there is something to undo and nothing left to redo.
        QVERIFY(!w.Tool("actionRedo")->isEnabled());
    }

    // The plain column shows how a list reads without HTML: each item gets its mark as text, "- "
    // or its number, and lines end in CRLF.
    void listsFromTheToolBar_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("plain");
        QTest::newRow("bullets") << u"actionBulletList"_s << u"ul"_s << u"- eins\r\n- zwei\r\ndanach"_s;
        QTest::newRow("numbers") << u"actionNumberedList"_s << u"ol"_s << u"1. eins\r\n2. zwei\r\ndanach"_s;
    }

    void listsFromTheToolBar() {
        QFETCH(QString, action);
        QFETCH(QString, tag);
        QFETCH(QString, plain);
        BodyWindow w;
        QVERIFY(w.Show());
        QTextEdit* area = w.box->TextArea();
        // Held in a variable because several calls below use the pointer from constData, which is
        // valid only as long as the byte array lives.
        const QByteArray name = action.toLatin1();
        // Clicked in the empty body, so the list exists before its first item has any text.
        QVERIFY(w.ClickTool(name.constData()));
        QVERIFY(w.Tool(name.constData())->isChecked());
        QTest::keyClicks(area, u"eins"_s);
        QTest::keyClick(area, Qt::Key_Return);
        QTest::keyClicks(area, u"zwei"_s);
        // This Return opens a third, still empty item. The click that follows takes that line out
        // of the list, so "danach" becomes an ordinary paragraph.
        QTest::keyClick(area, Qt::Key_Return);
        QVERIFY(w.ClickTool(name.constData()));
        QVERIFY(!w.Tool(name.constData())->isChecked());
        QTest::keyClicks(area, u"danach"_s);

        QCOMPARE(w.box->GetPlainText(), plain);
        const ReadHtml read = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(read.ok, qPrintable(read.problems));
        // Unlike the plain text, the blocks hold the items without marks: in the HTML the list
        // tags stand for them.
        QCOMPARE(read.blocks, QStringList({u"eins"_s, u"zwei"_s, u"danach"_s}));
        QCOMPARE(FormattingTags(read.TagsAround(u"eins"_s)), QStringList({tag, u"li"_s}));
        QCOMPARE(FormattingTags(read.TagsAround(u"zwei"_s)), QStringList({tag, u"li"_s}));
        // One list tag for both items: two lists of one item each would give the same tags around
        // the words, and a numbered one would start again at 1.
        QCOMPARE(read.tagNames.count(tag), 1);
        QCOMPARE(FormattingTags(read.TagsAround(u"danach"_s)), QStringList());
        // Back in the first item, the button has to show the list again although it was switched
        // off at the end of the body.
        QTest::keyClick(area, Qt::Key_Home, Qt::ControlModifier);
        QVERIFY(w.Tool(name.constData())->isChecked());
    }

    // The styles are compared as text, so they have to be spelled as GetHTML writes them, without
    // a space after the colon.
    void alignmentFromTheToolBar_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("css");
        QTest::newRow("center") << u"actionAlignCenter"_s << u"text-align:center"_s;
        QTest::newRow("right") << u"actionAlignRight"_s << u"text-align:right"_s;
        QTest::newRow("justify") << u"actionAlignJustify"_s << u"text-align:justify"_s;
    }

    void alignmentFromTheToolBar() {
        QFETCH(QString, action);
        QFETCH(QString, css);
        BodyWindow w;
        QVERIFY(w.Show());
        QTest::keyClicks(w.box->TextArea(), u"Absatz"_s);
        const QByteArray name = action.toLatin1();
        // Nothing is selected: alignment belongs to the paragraph, so the one the cursor stands in
        // takes it as a whole.
        QVERIFY(w.ClickTool(name.constData()));
        QVERIFY(w.Tool(name.constData())->isChecked());
        ReadHtml read = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(read.ok, qPrintable(read.problems));
        QVERIFY2(read.StylesAround(u"Absatz"_s).contains(css), qPrintable(read.StylesAround(u"Absatz"_s)));

        // Checks only that the earlier alignment is gone. Whether left is written out or left
        // unsaid as the default is open.
        QVERIFY(w.ClickTool("actionAlignLeft"));
        read = ReadMailHtml(w.box->GetHTML());
        QVERIFY(!read.StylesAround(u"Absatz"_s).contains(css));
    }

    // Family and size are typed into their boxes and confirmed with Return, as a user picks them.
    void fontFromTheToolBar() {
        BodyWindow w;
        QVERIFY(w.Show());
        // Has to return nothing, since QVERIFY expands to a plain return. The box is looked up by
        // its object name and must be editable, or it would have no line edit to type into.
        const auto choose = [&w](const char* boxName, const QString& value) {
            auto* box = w.box->findChild<QComboBox*>(QString::fromLatin1(boxName));
            QVERIFY(box != nullptr && box->lineEdit() != nullptr);
            QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
            // Selects the old value so that the typed one replaces it: without this, 20 would be
            // added to the digits already there.
            QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box->lineEdit(), value);
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
            // Confirming a value has to give the focus back to the body, so that the user can type
            // on without a click.
            QVERIFY(w.box->TextArea()->hasFocus());
        };
        choose("fontFamilyBox", u"DejaVu Serif"_s);
        choose("fontSizeBox", u"20"_s);
        QTest::keyClicks(w.box->TextArea(), u"Titel"_s);
        QTest::keyClick(w.box->TextArea(), Qt::Key_Return);
        // Chosen after the Return, so it applies to the second paragraph only and "Titel" keeps
        // its 20 points.
        choose("fontSizeBox", u"9"_s);
        QTest::keyClicks(w.box->TextArea(), u"Text"_s);

        const ReadHtml read = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(read.ok, qPrintable(read.problems));
        const QString title = read.StylesAround(u"Titel"_s);
        QVERIFY2(title.contains(u"font-size:20pt"_s) && title.contains(u"font-family:'DejaVu Serif'"_s),
                 qPrintable(title));
        QVERIFY(read.StylesAround(u"Text"_s).contains(u"font-size:9pt"_s));
        // Moves the cursor from "Text" up into "Titel". The boxes must now show 20 again, not the
        // 9 that was entered last.
        QTest::keyClick(w.box->TextArea(), Qt::Key_Up);
        QCOMPARE(w.box->findChild<QComboBox*>(u"fontSizeBox"_s)->currentText(), u"20"_s);
        QCOMPARE(w.box->findChild<QComboBox*>(u"fontFamilyBox"_s)->currentText(), u"DejaVu Serif"_s);
    }

    // The boxes show the font the text is drawn in, also where the family asked for is not there and the size
    // is in pixels, as a system's default font can be.
    void theBoxesShowTheFontTheTextIsDrawnIn() {
        BodyWindow w;
        QVERIFY(w.Show());
        QFont asked(u"Keine solche Schrift"_s);
        // A font sized in pixels reports -1 as its point size, so the box cannot simply take the
        // number from the font that was asked for.
        asked.setPixelSize(16);
        w.box->TextArea()->document()->setDefaultFont(asked);
        QTest::keyClick(w.box->TextArea(), Qt::Key_B, Qt::ControlModifier);
        // QFontInfo describes the font that was really matched: the family that stands in for the
        // missing one, and a point size worked out from the pixels. At 96 dpi, for example, 16
        // pixels are 12 points.
        const QFontInfo drawn(asked);
        QVERIFY(!drawn.family().isEmpty());
        QCOMPARE(w.box->findChild<QComboBox*>(u"fontFamilyBox"_s)->currentText(), drawn.family());
        QCOMPARE(w.box->findChild<QComboBox*>(u"fontSizeBox"_s)->currentText(),
                 QString::number(qRound(drawn.pointSizeF())));
    }

    // Shift+Return breaks the line inside the paragraph.
    void lineBreakInsideAParagraph() {
        BodyWindow w;
        QVERIFY(w.Show());
        QTest::keyClicks(w.box->TextArea(), u"erste"_s);
        QTest::keyClick(w.box->TextArea(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(w.box->TextArea(), u"zweite"_s);
        QCOMPARE(w.box->GetPlainText(), u"erste\r\nzweite"_s);
        const ReadHtml read = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(read.ok, qPrintable(read.problems));
        // The plain text has CRLF for a line break and for a new paragraph alike, so only the HTML
        // tells them apart: one block with a newline inside, and a single p tag.
        QCOMPARE(read.blocks, QStringList({u"erste\nzweite"_s}));
        QCOMPARE(read.tagNames.count(u"p"_s), 1);
    }

    void switchedOffBlocksShortcutsAndTools() {
        BodyWindow w;
        QVERIFY(w.Show());
        w.box->SetFormattingEnabled(false);
        QVERIFY(!w.box->FormattingEnabled());
        QTextEdit* area = w.box->TextArea();
        // Pressed before any text is typed: a format that got through would show up in the tags
        // around "schlicht".
        for (const Qt::Key key : {Qt::Key_B, Qt::Key_I, Qt::Key_U})
            QTest::keyClick(area, key, Qt::ControlModifier);
        QTest::keyClicks(area, u"schlicht"_s);
        QCOMPARE(w.box->GetPlainText(), u"schlicht"_s);
        const ReadHtml read = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(read.ok, qPrintable(read.problems));
        // Looks at the tags of the whole body, not just those around one word, so a stray empty
        // span would be found as well.
        QCOMPARE(FormattingTags(read.tagNames), QStringList());
        for (const char* name : {"actionBold", "actionItalic", "actionUnderline", "actionTextColor",
                                 "actionBulletList", "actionNumberedList", "actionAlignCenter"}) {
            QVERIFY2(!w.Tool(name)->isEnabled(), name);
        }
        QVERIFY(!w.box->findChild<QComboBox*>(u"fontSizeBox"_s)->isEnabled());
        QVERIFY(!w.box->findChild<QComboBox*>(u"fontFamilyBox"_s)->isEnabled());

        // Switching back on makes the shortcut work again for new typing, in the same window and
        // behind the plain text.
        w.box->SetFormattingEnabled(true);
        QTest::keyClick(area, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(area, u" fett"_s);
        QVERIFY(ReadMailHtml(w.box->GetHTML()).TagsAround(u"fett"_s).contains(u"b"_s));
    }

    // Switched off, the body keeps its text (list marks included) and loses its formats for good.
    void switchingOffDropsPresentFormatting() {
        BodyWindow w;
        QVERIFY(w.Show());
        QTextEdit* area = w.box->TextArea();
        // Builds both kinds of format that have to go: bold on characters and a bullet list on a
        // paragraph.
        QTest::keyClick(area, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(area, u"fett"_s);
        QTest::keyClick(area, Qt::Key_Return);
        QVERIFY(w.ClickTool("actionBulletList"));
        QTest::keyClicks(area, u"Punkt"_s);

        w.box->SetFormattingEnabled(false);
        // The bullet was a list format and had no characters in the text. Since the check below
        // finds no list tags any more, the "- " read here has to be text of the body now.
        QCOMPARE(w.box->GetPlainText(), u"fett\r\n- Punkt"_s);
        ReadHtml read = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(read.ok, qPrintable(read.problems));
        QCOMPARE(FormattingTags(read.tagNames), QStringList());
        QVERIFY(!w.Tool("actionBold")->isChecked());

        // Undo must not bring the formats back. The text is unchanged after it as well: " weiter"
        // lands behind "Punkt", and the tags are checked once more.
        QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClicks(area, u" weiter"_s);
        QCOMPARE(w.box->GetPlainText(), u"fett\r\n- Punkt weiter"_s);
        read = ReadMailHtml(w.box->GetHTML());
        QVERIFY2(FormattingTags(read.tagNames).isEmpty(), qPrintable(w.box->GetHTML()));
    }
};

// The class is defined in this source file, so the caller gets it as a QObject and owns it.
std::unique_ptr<QObject> MakeFormattingTest() {
    return std::make_unique<FormattingTest>();
}

#include "FormattingTest.moc"
