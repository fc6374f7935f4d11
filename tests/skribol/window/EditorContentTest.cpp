// Loading a content record into the controls and collecting the edited content back.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <rtfeditor/RTFBox.h>

#include "EditorFixture.h"
#include "TestClasses.h"
#include "window/SingleLineTextBox.h"

using namespace SkribolTest;

// Qt Test stores column values in its meta-type system, so this type must be declared before a
// data function uses it as a column. The macro has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// The result is present even for "", so a comparison with it tells an empty field from an absent
// one. The pointer must not be null, and the text ends at the first zero byte.
std::optional<std::string> Text(const char* text) {
    return std::string(text);
}

RTFEditor::RTFBox* Body(const MailEditor& editor) {
    return Find<RTFEditor::RTFBox>(editor, "rtfBox");
}

}  // namespace

// Most tests follow one path: a Content record goes through MakeEditor into the controls, and
// GetMailContentInfo reads it back. The window is shown only in the tests that send keys to it;
// loading and collecting must work without that.
class EditorContentTest : public QObject {
    Q_OBJECT

  private slots:
    // Without a record the text fields come back empty but present, while both attachment fields
    // are absent. From is empty here too, unlike the "absent" row of roundTrip, where a record
    // without From gives it back absent.
    void withoutRecord() {
        Calls calls;
        const auto editor = MakeEditor(calls);
        const Content collected = editor->GetMailContentInfo();
        QCOMPARE(collected.From, Text(""));
        QCOMPARE(collected.HtmlMail, false);
        for (const auto* field : {&collected.To, &collected.CC, &collected.BCC, &collected.Subject})
            QCOMPARE(*field, Text(""));
        QCOMPARE(collected.Emfangsbestaetigung, false);
        QCOMPARE(collected.Wichtigkeit, 0);
        QCOMPARE(collected.Attachments, std::optional<std::string>());
        QCOMPARE(collected.AttachmentsPath, std::optional<std::string>());
        // The body is compared with what the text box itself returns, so this holds whatever
        // markup or line ends the box produces for an empty text.
        QCOMPARE(collected.TextBody, Text(Body(*editor)->GetPlainText().toStdString().c_str()));
        QCOMPARE(collected.HTMLBody, Text(Body(*editor)->GetHTML().toStdString().c_str()));
    }

    void roundTrip_data() {
        QTest::addColumn<std::optional<std::string>>("from");
        QTest::addColumn<std::optional<std::string>>("text");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<std::optional<std::string>>("expectedText");
        // From is handed on unchanged, absent included; the boxes give empty rather than absent.
        QTest::newRow("all present") << Text("absender@example.org") << Text("Grüße; \"Müller\" <m@x.de>")
                                     << true << Text("Grüße; \"Müller\" <m@x.de>");
        QTest::newRow("absent") << std::optional<std::string>() << std::optional<std::string>() << false
                                << Text("");
        QTest::newRow("empty") << Text("") << Text("") << true << Text("");
        QTest::newRow("blanks kept") << Text(" ") << Text("  ;a@b; ") << false << Text("  ;a@b; ");
        // QTextDocument's plain text turns a no-break space into an ordinary one, so a box that
        // collected its text that way would fail this row.
        QTest::newRow("no-break space kept") << Text("x") << Text("a\u00a0b") << false << Text("a\u00a0b");
        // Line breaks from the host become spaces: the boxes hold one line.
        QTest::newRow("line breaks") << Text("x") << Text("a\r\nb\nc\rd") << false << Text("a b c d");
        // Invalid UTF-8 is converted at the boundary; what slips through still loads.
        QTest::newRow("invalid UTF-8") << Text("x") << Text("a\xff\xfe") << false << Text("a\uFFFD\uFFFD");
    }

    // Puts one text into all four boxes and one flag into both switches, then collects them. In
    // the "line breaks" row CR LF counts as a single break, so "a\r\nb" becomes "a b" with one
    // space; in the invalid row each bad byte gives one replacement character.
    void roundTrip() {
        QFETCH(std::optional<std::string>, from);
        QFETCH(std::optional<std::string>, text);
        QFETCH(bool, flag);
        QFETCH(std::optional<std::string>, expectedText);
        Content content;
        content.From = from;
        content.To = text;
        content.CC = text;
        content.BCC = text;
        content.Subject = text;
        content.Emfangsbestaetigung = flag;
        content.HtmlMail = flag;
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, content);
        // The object name has to be spelled exactly as the window sets it, umlaut included, or the
        // lookup does not find the box.
        QCOMPARE(Find<QCheckBox>(*editor, "chkEmpangsbestätigung")->isChecked(), flag);
        const Content collected = editor->GetMailContentInfo();
        QCOMPARE(collected.From, from);
        QCOMPARE(collected.HtmlMail, flag);
        QCOMPARE(collected.Emfangsbestaetigung, flag);
        for (const auto* field : {&collected.To, &collected.CC, &collected.BCC, &collected.Subject})
            QCOMPARE(*field, expectedText);
    }

    // Values 0 to 2 are used directly as the index of the list entry. Anything outside, below or
    // above, falls back to entry 0.
    void wichtigkeit_data() {
        QTest::addColumn<int>("loaded");
        QTest::addColumn<int>("shown");
        QTest::newRow("normal") << 0 << 0;
        QTest::newRow("niedrig") << 1 << 1;
        QTest::newRow("hoch") << 2 << 2;
        QTest::newRow("3 shows Normal") << 3 << 0;
        QTest::newRow("-1 shows Normal") << -1 << 0;
        QTest::newRow("large") << 1000 << 0;
    }

    void wichtigkeit() {
        QFETCH(int, loaded);
        QFETCH(int, shown);
        Content content;
        content.Wichtigkeit = loaded;
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, content);
        auto* combo = Find<QComboBox>(*editor, "cmbWichtigkeit");
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("Normal"));
        QCOMPARE(combo->itemText(1), QStringLiteral("Niedrig"));
        QCOMPARE(combo->itemText(2), QStringLiteral("Hoch"));
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->currentIndex(), shown);
        // What is collected is the entry shown, not the number loaded: a record with 3 comes back
        // as 0.
        QCOMPARE(editor->GetMailContentInfo().Wichtigkeit, shown);

        // The user picks "Hoch" with the keyboard.
        QVERIFY(ShowAndExpose(*editor));
        combo->setFocus();
        // End jumps to the last of the three entries, index 2, whatever was selected before.
        QTest::keyClick(combo, Qt::Key_End);
        QCOMPARE(editor->GetMailContentInfo().Wichtigkeit, 2);
    }

    void disabledBoxesAreCollected() {
        Content content;
        content.To = "an@example.org";
        content.CC = "cc@example.org";
        content.BCC = "bcc@example.org";
        Calls calls;
        // The first three settings are off, yet the three addresses must still be collected;
        // otherwise recipients given by the host would be lost.
        const auto editor = MakeEditor(calls, Settings{false, false, false, true, true}, content);
        const Content collected = editor->GetMailContentInfo();
        QCOMPARE(collected.To, Text("an@example.org"));
        QCOMPARE(collected.CC, Text("cc@example.org"));
        QCOMPARE(collected.BCC, Text("bcc@example.org"));
    }

    // Only TextBody is loaded into the editor. Both collected bodies are then produced from the
    // edited text, so the record's own HTMLBody must not reappear.
    void bodiesComeFromTheEditor() {
        Content content;
        content.TextBody = "Erste Zeile\nZweite Zeile";
        content.HTMLBody = "<p>wird nicht gelesen</p>";
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, content);
        RTFEditor::RTFBox* body = Body(*editor);
        QCOMPARE(body->TextArea()->toPlainText(), QStringLiteral("Erste Zeile\nZweite Zeile"));

        QVERIFY(ShowAndExpose(*editor));
        // The typed text has to land behind "Zweite Zeile"; the search further down expects the
        // two joined on one line.
        body->TextArea()->moveCursor(QTextCursor::End);
        QTest::keyClicks(body->TextArea(), QStringLiteral(" und mehr"));
        const Content collected = editor->GetMailContentInfo();
        QCOMPARE(collected.TextBody, Text(body->GetPlainText().toStdString().c_str()));
        QCOMPARE(collected.HTMLBody, Text(body->GetHTML().toStdString().c_str()));
        // The searched text lies within a single line, so the check does not depend on how line
        // ends are written.
        QVERIFY(collected.TextBody->find("Zweite Zeile und mehr") != std::string::npos);
        QVERIFY(collected.HTMLBody->find("wird nicht gelesen") == std::string::npos);
        QVERIFY(collected.HTMLBody->find("und mehr") != std::string::npos);
    }

    void emptyBodyLeavesTheEditorEmpty_data() {
        QTest::addColumn<std::optional<std::string>>("body");
        QTest::newRow("absent") << std::optional<std::string>();
        QTest::newRow("empty") << Text("");
    }

    // A record that has only an HTML body leaves the editor empty, and an absent TextBody behaves
    // like an empty one.
    void emptyBodyLeavesTheEditorEmpty() {
        QFETCH(std::optional<std::string>, body);
        Content content;
        content.TextBody = body;
        content.HTMLBody = "<p>nur HTML</p>";
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, content);
        QVERIFY(Body(*editor)->TextArea()->document()->isEmpty());
    }

    // Each line is 99 characters plus a line feed, 100 bytes. The loop stops after 41944 lines, at
    // 4194400 bytes, the first multiple of 100 that reaches 4 MiB.
    void largeBody() {
        std::string line(99, 'x');
        line += '\n';
        std::string text;
        while (text.size() < 4 * 1024 * 1024) text += line;
        Content content;
        content.TextBody = text;
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, content);
        const Content collected = editor->GetMailContentInfo();
        // CR LF line ends: one more byte for each line break.
        const std::size_t breaks = text.size() / line.size();
        // With these numbers the limit is 4194400 + 41944 - 2 = 4236342 bytes. The 2 leaves room
        // for one missing CR LF, such as the one at the very end.
        QVERIFY(collected.TextBody->size() >= text.size() + breaks - 2);
    }

    void boxesHoldOneLine() {
        Calls calls;
        const auto editor = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        auto* box = Find<Skribol::SingleLineTextBox>(*editor, "txtAn");
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("a@b"));
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Enter);
        // Shift+Return is tried separately because a QTextEdit normally inserts a line separator
        // for it instead of a new paragraph.
        QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(box, QStringLiteral(";c@d"));
        QCOMPARE(box->Text(), QStringLiteral("a@b;c@d"));

        // Pasted line breaks become spaces.
        QApplication::clipboard()->setText(QStringLiteral("e@f\r\ng@h\u2029i@j"));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        // The paste lands directly behind "c@d", hence "c@de@f". CR LF gives one space, and the
        // paragraph separator U+2029 gives one as well.
        QCOMPARE(box->Text(), QStringLiteral("a@b;c@de@f g@h i@j"));

        // A long text wraps inside the fixed height.
        QTest::keyClicks(box, QString(200, QChar(u'w')));
        QCOMPARE(box->height(), 23);
        // Wrapped lines are counted in the layout, paragraphs in the document. The text must take
        // several of the former but remain a single one of the latter.
        QVERIFY(box->document()->firstBlock().layout()->lineCount() > 1);
        QCOMPARE(box->document()->blockCount(), 1);

        // Tab moves on to the next control instead of typing a tab.
        editor->activateWindow();
        // Keyboard focus moves only in an active window; without this wait, focusWidget below
        // could return null.
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Tab);
        QVERIFY(!box->Text().contains(QChar(u'\t')));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("btnCC"));
    }
};

namespace SkribolTest {
// Hands the test object to the caller, who owns it; the class itself stays private to this source
// file.
std::unique_ptr<QObject> MakeEditorContentTest() {
    return std::make_unique<EditorContentTest>();
}
}  // namespace SkribolTest

#include "EditorContentTest.moc"
