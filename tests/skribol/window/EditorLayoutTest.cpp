// The built window's geometry, colours and focus order, in device-independent units.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include <rtfeditor/RTFBox.h>

#include "EditorFixture.h"
#include "TestClasses.h"
#include "window/SingleLineTextBox.h"

using namespace SkribolTest;

namespace {

// Geometry of every control that the layout places, in window coordinates.
struct Layout {
    // Keeps only a reference, so the window must outlive the Layout. No geometry is stored here,
    // so one Layout serves before and after a resize.
    explicit Layout(const MailEditor& editor) : editor_(editor) {}
    // Looks the control up and maps its rectangle anew at each call, so the answer is the geometry
    // of that moment. An unknown name ends the whole test program through qFatal, because a null
    // control has no rectangle to compare.
    [[nodiscard]] QRect operator[](const char* name) const {
        const auto* control = Find<QWidget>(editor_, name);
        if (control == nullptr) qFatal("no control %s", name);
        return InWindow(editor_, control);
    }

  private:
    const MailEditor& editor_;
};

// Distance between a's right edge and b's left edge.
int GapBetween(const QRect& a, const QRect& b) {
    // QRect::right() is the last column inside the rectangle, hence the + 1. With a from 21 and 50
    // wide, right() is 70; b starting at 81 gives 81 - 71 = 10. Overlapping rectangles give a
    // negative result.
    return b.left() - (a.right() + 1);
}

// Renders the window with its children into an image instead of reading the screen, so windows
// lying over it do not matter. The position is used directly as an image pixel, which presumes one
// pixel per unit.
QColor PixelAt(QWidget& window, const QPoint& at) {
    return window.grab().toImage().pixelColor(at);
}

}  // namespace

// Each slot builds its own window and reads the geometry only after ShowAndExpose(), when the
// layout has placed the controls. As the class is declared in a .cpp file, the .moc include at the
// end is needed for its slots to be found.
class EditorLayoutTest : public QObject {
    Q_OBJECT

  private slots:
    void firstShown() {
        // Declared before the editor and therefore destroyed after it, since the window's
        // operations record into it.
        Calls calls;
        // The last two flags show btnSpaeterSenden and btnAlleAbbrechen. Both are on, so that
        // every gap of the top bar can be measured.
        const auto editor = MakeEditor(calls, Settings{true, true, true, true, true});
        QVERIFY(ShowAndExpose(*editor));
        const Layout at(*editor);
        // 717 wide, or as wide as the top bar's two groups need with 10 units between them where the
        // fonts are wider than the ones the size was made for.
        QCOMPARE(editor->size(), QSize(std::max(717, editor->minimumSizeHint().width()), 669));
        QVERIFY(GapBetween(at["btnAlleAbbrechen"], at["lblWichtigkeit"]) >= 10);
        // The real width, not 717, is the base for all checks from the right, because wider fonts
        // may have widened the window.
        const int width = editor->width();

        // Top bar: full width, 21 units empty on the left, the strip's margins 0, 4, 0, 4.
        const QRect bar = at["topBar"];
        QCOMPARE(bar.topLeft(), QPoint(0, 0));
        QCOMPARE(bar.width(), width);
        const QRect senden = at["btnSenden"];
        QCOMPARE(senden.left(), 21);
        QCOMPARE(senden.top(), 4);
        // The bar starts at y = 0, so its height is also the y just below it and can be compared
        // with window coordinates.
        QCOMPARE(bar.height() - (senden.bottom() + 1), 4);
        const QRect spaeter = at["btnSpaeterSenden"];
        const QRect abbrechen = at["btnAbbrechen"];
        const QRect alle = at["btnAlleAbbrechen"];
        QCOMPARE(GapBetween(senden, spaeter), 10);
        QCOMPARE(GapBetween(spaeter, abbrechen), 10);
        QCOMPARE(GapBetween(abbrechen, alle), 10);
        // Each action button is as wide as its text needs, not the style's minimum width.
        for (const char* name : {"btnSenden", "btnSpaeterSenden", "btnAbbrechen", "btnAlleAbbrechen"}) {
            const auto* button = Find<QPushButton>(*editor, name);
            const int text = button->fontMetrics().horizontalAdvance(button->text());
            // Strictly wider than the text, so that it is not cut off, with at most 24 units left
            // for padding and border on both sides together.
            QVERIFY2(button->width() > text && button->width() <= text + 24, name);
        }
        QVERIFY(senden.width() < 75);

        // The right-hand group, read from the right: check box 6, label 10, list 10, label 10.
        const QRect check = at["chkEmpangsbestätigung"];
        const QRect empfang = at["lblEmpfangsbestaetigung"];
        const QRect combo = at["cmbWichtigkeit"];
        const QRect wichtigkeit = at["lblWichtigkeit"];
        // The free units to the right of the box: in a window 717 wide, a right() of 710 leaves
        // 717 - 711 = 6.
        QCOMPARE(width - (check.right() + 1), 6);
        QCOMPARE(GapBetween(empfang, check), 10);
        QCOMPARE(GapBetween(combo, empfang), 10);
        QCOMPARE(GapBetween(wichtigkeit, combo), 10);
        QVERIFY(GapBetween(alle, wichtigkeit) > 0);
        QCOMPARE(combo.top(), 4);
        QCOMPARE(combo.height(), senden.height());
        // center() rounds down to whole units, so controls of even and odd height can differ by
        // one although both are centred.
        for (const QRect& centred : {check, empfang, wichtigkeit})
            QVERIFY(qAbs(centred.center().y() - senden.center().y()) <= 1);

        // The frame: outer margins 10, 10, 10, 0.
        const QRect frame = at["addressFrame"];
        QCOMPARE(frame.left(), 10);
        QCOMPARE(frame.top(), bar.bottom() + 1 + 10);
        QCOMPARE(frame.width(), width - 20);
        // Inside: 1-unit border, then 10 units on the left and the right; first column 100 units.
        const int columnOne = frame.left() + 1 + 10;
        const int columnTwo = columnOne + 100;
        // The first x after the content, which is why right() + 1 is compared with it below. At a
        // width of 717 the frame's right() is 706, and 707 - 1 - 10 = 696.
        const int columnEnd = frame.right() + 1 - 1 - 10;

        const QRect an = at["btnAn"];
        const QRect txtAn = at["txtAn"];
        QCOMPARE(an.topLeft(), QPoint(columnOne, frame.top() + 1 + 4));
        QCOMPARE(an.width(), 75);
        QCOMPARE(txtAn.topLeft(), QPoint(columnTwo, frame.top() + 1 + 4));
        QCOMPARE(txtAn.right() + 1, columnEnd);
        QCOMPARE(txtAn.height(), 23);
        // The buttons' height depends on the font, so the taller of button and box decides where
        // the next row starts, plus 4 units below it. With a button 25 high and a box of 23, row
        // two starts 29 units below the top of row one.
        const int rowTwo = qMax(an.bottom(), txtAn.bottom()) + 1 + 4;

        const QRect cc = at["btnCC"];
        const QRect txtCC = at["txtCC"];
        // Here the button has 7 units below it and the box 4, so the button decides as soon as it
        // is higher than 20: one of 25 makes the row 32 high, not 27.
        const int rowTwoHeight = qMax(cc.height() + 7, 23 + 4);
        QCOMPARE(cc.topLeft(), QPoint(columnOne, rowTwo));
        QCOMPARE(cc.width(), 75);
        QCOMPARE(txtCC.topLeft(), QPoint(columnTwo, rowTwo));
        QCOMPARE(txtCC.height(), 23);
        QCOMPARE(txtCC.right() + 1, columnEnd);
        const int rowThree = rowTwo + rowTwoHeight;

        const QRect bcc = at["btnBCC"];
        const QRect txtBcc = at["txtBcc"];
        QCOMPARE(bcc.topLeft(), QPoint(columnOne, rowThree));
        QCOMPARE(txtBcc.topLeft(), QPoint(columnTwo, rowThree));
        QCOMPARE(bcc.width(), 75);
        QCOMPARE(txtBcc.height(), 23);
        // The same rule with 8 units below the button: 25 high gives 33.
        const int rowFour = rowThree + qMax(bcc.height() + 8, 23 + 4);

        // The attachment row: the list 69 high, "+" 20 x 20 at its top right, "-" at its bottom right,
        // both 10 units clear of the list.
        const QRect anlagen = at["lblAnlagen"];
        const QRect list = at["lstAttachments"];
        const QRect add = at["btnAddAttachment"];
        const QRect del = at["btnDelAttachment"];
        QCOMPARE(anlagen.topLeft(), QPoint(columnOne, rowFour));
        QCOMPARE(anlagen.width(), 75);
        QCOMPARE(list.topLeft(), QPoint(columnTwo, rowFour));
        QCOMPARE(list.height(), 69);
        QCOMPARE(add.size(), QSize(20, 20));
        QCOMPARE(add.top(), list.top());
        QCOMPARE(add.right() + 1, columnEnd);
        QCOMPARE(GapBetween(list, add), 10);
        QCOMPARE(del.width(), 20);
        // Both are last rows inside their rectangles, so they compare without + 1.
        QCOMPARE(del.bottom(), list.bottom());
        QCOMPARE(del.right() + 1, columnEnd);
        // No margin follows the list. The 4 units above the subject box belong to that box alone;
        // its label starts right at rowFive.
        const int rowFive = list.bottom() + 1;

        const QRect betreff = at["lblBetreff"];
        const QRect txtBetreff = at["txtBetreff"];
        QCOMPARE(betreff.topLeft(), QPoint(columnOne, rowFive));
        QCOMPARE(betreff.width(), 75);
        QCOMPARE(txtBetreff.topLeft(), QPoint(columnTwo, rowFive + 4));
        QCOMPARE(txtBetreff.height(), 23);
        QCOMPARE(txtBetreff.right() + 1, columnEnd);
        // The frame is as tall as its content: the last row's bottom margin 4, then the border.
        QCOMPARE(frame.bottom() + 1, txtBetreff.bottom() + 1 + 4 + 1);

        // The labels' texts stand centred in the 75-unit column.
        for (const char* name : {"lblAnlagen", "lblBetreff"})
            QVERIFY(Find<QLabel>(*editor, name)->alignment() & Qt::AlignHCenter);

        // The editor: margins 10, 20, 10, 20 in all the space that is left.
        const QRect body = at["rtfBox"];
        QCOMPARE(body.left(), 10);
        QCOMPARE(body.top(), frame.bottom() + 1 + 20);
        QCOMPARE(body.width(), width - 20);
        QCOMPARE(editor->height() - (body.bottom() + 1), 20);
    }

    void resizing() {
        Calls calls;
        const auto editor = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        const Layout at(*editor);
        // Copies from before the resize; at[...] further down reads the new geometry.
        const QRect bar = at["topBar"], frame = at["addressFrame"], body = at["rtfBox"], txtAn = at["txtAn"],
                    an = at["btnAn"], senden = at["btnSenden"], list = at["lstAttachments"];
        // Calculated because the starting width can depend on the fonts; from 717 it is 183.
        const int wider = 900 - editor->width();
        editor->resize(900, 800);
        // The window system may apply the new size later, so the test waits for it before it
        // measures.
        QTRY_COMPARE(editor->size(), QSize(900, 800));
        // Only the editor's height changes; the top bar and the frame follow the width.
        QCOMPARE(at["topBar"].height(), bar.height());
        QCOMPARE(at["addressFrame"].height(), frame.height());
        QCOMPARE(at["addressFrame"].width(), frame.width() + wider);
        // 800 - 669 = 131: the body takes the whole gain in height.
        QCOMPARE(at["rtfBox"].height(), body.height() + 131);
        QCOMPARE(at["rtfBox"].width(), body.width() + wider);
        QCOMPARE(at["txtAn"].width(), txtAn.width() + wider);
        QCOMPARE(at["lstAttachments"].width(), list.width() + wider);
        // Position and size are both unchanged, so the extra width goes to the boxes beside the
        // buttons.
        QCOMPARE(at["btnAn"], an);
        QCOMPARE(at["btnSenden"], senden);
        QCOMPARE(editor->width() - (at["chkEmpangsbestätigung"].right() + 1), 6);
    }

    // The case with both buttons shown is missing here because firstShown() measures it.
    void collapsedButtons_data() {
        QTest::addColumn<bool>("later");
        QTest::addColumn<bool>("alle");
        QTest::newRow("Später senden collapsed") << false << true;
        QTest::newRow("Alle abbrechen collapsed") << true << false;
        QTest::newRow("both collapsed") << false << false;
    }

    void collapsedButtons() {
        QFETCH(bool, later);
        QFETCH(bool, alle);
        Calls calls;
        const auto editor = MakeEditor(calls, Settings{true, true, true, later, alle});
        QVERIFY(ShowAndExpose(*editor));
        const Layout at(*editor);
        // Exactly 717 is expected, without the allowance for a larger minimum width that
        // firstShown() makes.
        QCOMPARE(editor->size(), QSize(717, 669));
        const QRect senden = at["btnSenden"];
        const QRect abbrechen = at["btnAbbrechen"];
        // A collapsed button must take its gap with it, leaving 10 and not 20. When it is shown,
        // say 90 wide, the distance is 10 + 90 + 10 = 110.
        QCOMPARE(GapBetween(senden, abbrechen), later ? 10 + at["btnSpaeterSenden"].width() + 10 : 10);
        if (alle) QCOMPARE(GapBetween(abbrechen, at["btnAlleAbbrechen"]), 10);
        // A collapsed button still exists as a child of the window and is only hidden, so it can
        // be looked up.
        QCOMPARE(Find<QWidget>(*editor, "btnSpaeterSenden")->isVisible(), later);
        QCOMPARE(Find<QWidget>(*editor, "btnAlleAbbrechen")->isVisible(), alle);
    }

    void colours() {
        Calls calls;
        const auto editor = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        const Layout at(*editor);
        const QRect bar = at["topBar"];
        const QRect frame = at["addressFrame"];
        // x = 10 lies left of the first button at 21, where nothing covers the bar.
        QCOMPARE(PixelAt(*editor, QPoint(10, bar.center().y())), QColor(0x8F, 0xBC, 0x8F));
        QCOMPARE(PixelAt(*editor, frame.topLeft() + QPoint(frame.width() / 2, 0)), QColor(0xA9, 0xA9, 0xA9));
        // bottomLeft() is still inside the frame, on its last row, so this hits the border and not
        // the surface below.
        QCOMPARE(PixelAt(*editor, frame.bottomLeft() + QPoint(frame.width() / 2, 0)),
                 QColor(0xA9, 0xA9, 0xA9));
        QCOMPARE(PixelAt(*editor, frame.topLeft() + QPoint(0, frame.height() / 2)), QColor(0xA9, 0xA9, 0xA9));
        QCOMPARE(PixelAt(*editor, frame.topRight() + QPoint(0, frame.height() / 2)),
                 QColor(0xA9, 0xA9, 0xA9));

        // The window's surface is the control colour and follows a change of the system colours.
        const QPoint gap(5, frame.bottom() + 10);
        // Past the 1-unit border but before the content, which starts 11 units from the frame's
        // edge; the frame must let the window's colour through.
        const QPoint inFrame = frame.topLeft() + QPoint(5, 5);
        QCOMPARE(PixelAt(*editor, gap), editor->palette().color(QPalette::Button));
        // The palette belongs to the application and not to this window, so it is kept and put
        // back for whatever runs afterwards.
        const QPalette original = QApplication::palette();
        QPalette changed = original;
        changed.setColor(QPalette::Button, QColor(0x20, 0x40, 0x60));
        QApplication::setPalette(changed);
        QTRY_COMPARE(PixelAt(*editor, gap), QColor(0x20, 0x40, 0x60));
        QCOMPARE(PixelAt(*editor, inFrame), QColor(0x20, 0x40, 0x60));
        // The bar has a fixed colour and must not follow the system's.
        QCOMPARE(PixelAt(*editor, QPoint(10, bar.center().y())), QColor(0x8F, 0xBC, 0x8F));
        QApplication::setPalette(original);
        QTRY_COMPARE(PixelAt(*editor, gap), original.color(QPalette::Button));
    }

    void focusOrder() {
        Calls calls;
        // A hidden button is skipped by Tab, so the full list needs all of them shown.
        const auto editor = MakeEditor(calls, Settings{true, true, true, true, true});
        QVERIFY(ShowAndExpose(*editor));
        editor->activateWindow();
        // Without an active window there is no focus widget, and the loop below would use a null
        // pointer.
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        Find<QWidget>(*editor, "btnSenden")->setFocus();
        // Mostly left to right and top to bottom, but the check box comes before the importance
        // list, which stands to its left.
        const QStringList expected{"btnSenden",
                                   "btnSpaeterSenden",
                                   "btnAbbrechen",
                                   "btnAlleAbbrechen",
                                   "chkEmpangsbestätigung",
                                   "cmbWichtigkeit",
                                   "btnAn",
                                   "txtAn",
                                   "btnCC",
                                   "txtCC",
                                   "btnBCC",
                                   "txtBcc",
                                   "lstAttachments",
                                   "btnAddAttachment",
                                   "btnDelAttachment",
                                   "txtBetreff"};
        QStringList seen;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            seen << QApplication::focusWidget()->objectName();
            // The key goes in after the name is noted, so the last round leaves txtBetreff and
            // lands in the body. A QPlainTextEdit takes Tab as text by default, so the subject box
            // has to pass it on.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(seen, expected);
        // After the subject comes the body.
        QVERIFY(Find<QWidget>(*editor, "rtfBox")->isAncestorOf(QApplication::focusWidget()));
    }

    // The window opens in the first empty address box; minimized and restored, it keeps the focus where the
    // user put it since.
    void theFocusStaysWhereItWasWhenTheWindowIsRestored() {
        Calls calls;
        Content content;
        // With To filled, txtCC is the first empty address box.
        content.To = "anna@example.org";
        content.TextBody = "Hallo";
        const auto editor = MakeEditor(calls, std::nullopt, content);
        QVERIFY(ShowAndExpose(*editor));
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtCC"));
        // Keys go to the native window and not to a chosen control, so Qt delivers them to
        // whatever has the focus. Sent straight to the subject box, they would arrive there even
        // if the focus had moved.
        const auto type = [&](const char* text) {
            for (const char* c = text; *c != '\0'; ++c) QTest::keyClick(editor->windowHandle(), *c);
        };
        // The viewport is the part of a text box that receives mouse clicks.
        QTest::mouseClick(Find<QPlainTextEdit>(*editor, "txtBetreff")->viewport(), Qt::LeftButton);
        type("Ter");
        editor->showMinimized();
        QTRY_VERIFY(editor->isMinimized());
        editor->showNormal();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        type("min");
        // "Ter" and "min" join to "Termin" only if the focus and the text cursor both survived.
        // Had the focus gone back to txtCC, the subject would still be "Ter".
        QCOMPARE(editor->GetMailContentInfo().Subject, std::optional<std::string>("Termin"));
        // Shows that no key strayed into the body.
        QCOMPARE(editor->GetMailContentInfo().TextBody, std::optional<std::string>("Hallo"));
    }
};

namespace SkribolTest {
// The class is known only in this .cpp file, so it is handed out as a plain QObject, which the
// caller then owns.
std::unique_ptr<QObject> MakeEditorLayoutTest() {
    return std::make_unique<EditorLayoutTest>();
}
}  // namespace SkribolTest

#include "EditorLayoutTest.moc"
