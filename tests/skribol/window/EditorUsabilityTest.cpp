// What the office worker meets beyond the Parts' controls: spelling in the subject, Qt's own texts in
// German, and a name for every control that a screen reader announces.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <rtfeditor/RTFBox.h>

#include "EditorFixture.h"
#include "SpellingHelpers.h"
#include "window/GermanQtTexts.h"

using namespace SkribolTest;
using namespace Qt::Literals::StringLiterals;

namespace {

// A widget without an accessible interface yields an empty text, which the checks below treat like
// a missing name.
QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

// What a screen reader announces for a control: its name and the labels that label it (on Linux a drop-down
// list's name is its current entry; its label comes as a relation).
QStringList Announced(QWidget* widget) {
    // The name always comes first, even when empty, so the list has at least one entry; callers
    // must look at the texts and not at the count.
    QStringList texts{AccessibleName(widget)};
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (accessible == nullptr) return texts;
    for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
        if (other != nullptr) texts << other->text(QAccessible::Name);
    return texts;
}

// Key by key; characters beyond ASCII arrive as the key's text, as a keyboard layout gives them.
void TypeInto(QWidget* box, const QString& text) {
    for (const QChar c : text) {
        // A key code can be derived from an ASCII character, so "A" (0x41) goes through
        // keyClick(). "ü" (0xFC) has no such direct path and is sent as a press and a release that
        // carry it as text.
        if (c.unicode() < 0x80) {
            QTest::keyClick(box, c.toLatin1());
            continue;
        }
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Reduces a menu or button text to its words: "&Öffnen\tCtrl+O" becomes "Öffnen". A text without a
// tab is kept whole.
QString WithoutAccelerators(QString text) {
    text.remove(u'&');
    return text.section(u'\t', 0, 0);
}

}  // namespace

class EditorUsabilityTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Qt Test runs this once before the tests, so the translations are in place before the
        // first window or dialog takes its texts from Qt.
        QVERIFY(Skribol::InstallGermanQtTexts(*qApp));
        // A dictionary path from the calling environment could change which words count as
        // misspelt, so it is removed for this process.
        qunsetenv("DICPATH");
    }

    void everyControlHasAnAccessibleName() {
        Calls calls;
        const auto editor = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        // The address boxes are expected under the captions of the buttons beside them, since no
        // label stands there. The names are searched among all announced texts because the
        // drop-down list may deliver its own through a label relation.
        const QList<std::pair<const char*, QString>> expected{
            {"btnSenden", u"Senden"_s},
            {"btnSpaeterSenden", u"Später senden"_s},
            {"btnAbbrechen", u"Abbrechen"_s},
            {"btnAlleAbbrechen", u"Alle abbrechen"_s},
            {"chkEmpangsbestätigung", u"Empfangsbestätigung"_s},
            {"cmbWichtigkeit", u"Wichtigkeit"_s},
            {"btnAn", u"To:"_s},
            {"txtAn", u"To:"_s},
            {"txtCC", u"CC:"_s},
            {"txtBcc", u"BCC:"_s},
            {"lstAttachments", u"Anlagen:"_s},
            {"txtBetreff", u"Betreff:"_s},
            {"bodyTextArea", u"Nachrichtentext"_s},
        };
        for (const auto& [name, text] : expected) {
            auto* control = Find<QWidget>(*editor, name);
            QVERIFY2(control != nullptr, name);
            QVERIFY2(Announced(control).contains(text), qPrintable(Announced(control).join(u'|')));
        }
        // And every other control the keyboard reaches, the formatting tools included.
        for (QWidget* control : editor->findChildren<QWidget*>()) {
            // Leaves out controls that are hidden inside the window or that Tab does not reach;
            // isVisibleTo() asks about the control relative to the editor.
            if (!control->isVisibleTo(editor.get()) || (control->focusPolicy() & Qt::TabFocus) == 0) continue;
            // A viewport is a technical child of its scroll area; the name belongs to the scroll
            // area, which this loop checks in its own turn.
            if (qobject_cast<QAbstractScrollArea*>(control->parentWidget()) != nullptr)
                continue;                                                                // viewports
            if (qobject_cast<QComboBox*>(control->parentWidget()) != nullptr) continue;  // a list's own input
            // Joining and trimming makes a name of nothing but spaces fail like a missing one. The
            // class is part of the message because such a control may have no object name either.
            QVERIFY2(!Announced(control).join(QString()).trimmed().isEmpty(),
                     qPrintable(control->objectName() + u' ' + control->metaObject()->className()));
        }
    }

    void theFileDialogSpeaksGerman() {
        Calls calls;
        const auto editor = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        ClickThroughWindow(*editor, Find<QWidget>(*editor, "btnAddAttachment"));
        QFileDialog* dialog = nullptr;
        // The pointer is assigned inside the retried condition, so each attempt searches again
        // until the dialog exists and is visible.
        QTRY_VERIFY((dialog = editor->findChild<QFileDialog*>()) != nullptr && dialog->isVisible());
        QStringList texts;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            texts << WithoutAccelerators(label->text());
        for (const QPushButton* button : dialog->findChildren<QPushButton*>())
            texts << WithoutAccelerators(button->text());
        // Both directions are needed: a half-translated dialog could contain the German texts and
        // still show an English one.
        QVERIFY2(texts.contains(u"Abbrechen"_s) && texts.contains(u"Öffnen"_s), qPrintable(texts.join(u'|')));
        QVERIFY2(!texts.contains(u"Cancel"_s) && !texts.contains(u"Open"_s) && !texts.contains(u"Look in:"_s),
                 qPrintable(texts.join(u'|')));
        // Closes the dialog without choosing a file before the editor that owns it is destroyed.
        dialog->reject();
    }

    void theTextBoxMenusSpeakGerman() {
        Calls calls;
        const auto editor = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        auto* subject = Find<QPlainTextEdit>(*editor, "txtBetreff");
        // The visible text area of a scrolling box is its viewport, which is the widget that
        // receives mouse events.
        QTest::mouseClick(subject->viewport(), Qt::LeftButton);
        // A correctly spelt word gives the right click at position 2 a text to land on. The body
        // stays empty and is clicked at position 0.
        QTest::keyClicks(subject, u"Angebot"_s);
        for (QAbstractScrollArea* box :
             {static_cast<QAbstractScrollArea*>(subject),
              static_cast<QAbstractScrollArea*>(Find<QTextEdit>(*editor, "bodyTextArea"))}) {
            // Declared inside the loop, so the texts of the subject's menu cannot satisfy the
            // checks for the body's menu.
            QStringList shown;
            OnContextMenu([&](QMenu* menu) {
                for (const QString& text : Texts(menu)) shown << WithoutAccelerators(text);
                menu->close();
            });
            // The two edit classes share only the scroll area as a base here, so the box is cast
            // back to the type that RightClickAt() takes.
            if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
                RightClickAt(plain, 2);
            else
                RightClickAt(qobject_cast<QTextEdit*>(box), 0);
            QVERIFY2(shown.contains(u"Rückgängig"_s) && shown.contains(u"Einfügen"_s) &&
                         shown.contains(u"Alles auswählen"_s),
                     qPrintable(shown.join(u'|')));
            QVERIFY2(!shown.contains(u"Undo"_s) && !shown.contains(u"Paste"_s), qPrintable(shown.join(u'|')));
        }
    }

    void theSubjectIsCheckedAndTheAddressesAreNot() {
        Calls calls;
        const auto editor = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        auto* subject = Find<QPlainTextEdit>(*editor, "txtBetreff");
        auto* to = Find<QPlainTextEdit>(*editor, "txtAn");
        auto* body = Find<QTextEdit>(*editor, "bodyTextArea");
        // The address is typed first, so by the time the subject and the body show their marks it
        // has had at least as long to get one.
        QTest::mouseClick(to->viewport(), Qt::LeftButton);
        QTest::keyClicks(to, u"Fehlr Berger"_s);
        QTest::mouseClick(subject->viewport(), Qt::LeftButton);
        // Typed through TypeInto() because of the "ü" in "für"; the other two texts are plain
        // ASCII and can use keyClicks().
        TypeInto(subject, u"Angebott für Fehlr"_s);
        QTest::mouseClick(body->viewport(), Qt::LeftButton);
        QTest::keyClicks(body, u"Sehr geehrte Frau Fehlr"_s);
        // The marks may come with a delay, so the comparison is retried. "für" must not be among
        // them, which also shows that the umlaut arrived as part of the word.
        QTRY_COMPARE(Marked(*subject->document()), (QStringList{u"Angebott"_s, u"Fehlr"_s}));
        QTRY_COMPARE(Marked(body), QStringList{u"Fehlr"_s});
        // The absence of a mark cannot be waited for, so a short pause gives a late one the chance
        // to appear before the check.
        QTest::qWait(20);
        QVERIFY(Marked(*to->document()).isEmpty());

        // "Ignorieren" in the subject holds for the whole mail, the body included.
        OnContextMenu([](QMenu* menu) { ClickEntry(menu, u"Ignorieren"_s); });
        // Position 15 lies inside the last word: "Angebott" takes 0 to 7, "für" 9 to 11 and
        // "Fehlr" 13 to 17.
        RightClickAt(subject, 15);
        // "Angebott" must stay marked: ignoring covers the chosen word, not the whole subject.
        QTRY_COMPARE(Marked(*subject->document()), QStringList{u"Angebott"_s});
        QTRY_VERIFY(Marked(body).isEmpty());
        // The mark never reaches the collected mail.
        QCOMPARE(editor->GetMailContentInfo().Subject, std::optional<std::string>("Angebott für Fehlr"));
    }
};

namespace SkribolTest {
// Gives the caller ownership of the test object; the class itself stays private to this source.
std::unique_ptr<QObject> MakeEditorUsabilityTest() {
    return std::make_unique<EditorUsabilityTest>();
}
}  // namespace SkribolTest

#include "EditorUsabilityTest.moc"
