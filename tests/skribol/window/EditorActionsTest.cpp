// The four action buttons, closing, the recipient buttons, the formatting switch and the trace gesture.
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <rtfeditor/RTFBox.h>
#include <tolvtrace/TolvTrace.h>

#include "EditorFixture.h"
#include "TestClasses.h"
#include "window/SingleLineTextBox.h"

using namespace SkribolTest;

namespace {

// The counts of the four operations and of the closed signal.
struct Counts {
    // Tests fill these fields by position, as in Counts{1, 0, 0, 0, 1} for one send and one close,
    // so a change of their order changes the meaning of those literals without a compile error.
    int send, sendLater, abbruch, alleAbbrechen, closed;
};

// Takes a snapshot in the field order of Counts. The handed-on contents and the search handles in
// Calls are not part of it, so tests that care about them check them separately.
Counts CountsOf(const Calls& calls) {
    return {calls.send, calls.sendLater, calls.abbruch, calls.alleAbbrechen, calls.closed};
}

// QCOMPARE needs this operator and finds it through the namespace of Counts. A field added to
// Counts has to be compared here too, or a difference in it would pass unnoticed.
bool operator==(const Counts& a, const Counts& b) {
    return a.send == b.send && a.sendLater == b.sendLater && a.abbruch == b.abbruch &&
           a.alleAbbrechen == b.alleAbbrechen && a.closed == b.closed;
}

}  // namespace

namespace QTest {
// QCOMPARE calls this to print both sides when a comparison fails; without it the failure message
// would not show the numbers.
template <>
char* toString(const Counts& c) {
    // The UTF-8 bytes live in a temporary that ends with this statement, so the text has to be
    // copied. Qt Test takes ownership of the copy and frees it with delete[], which matches the
    // allocation in qstrdup.
    return qstrdup(QStringLiteral("send %1, later %2, abbruch %3, alle %4, closed %5")
                       .arg(c.send)
                       .arg(c.sendLater)
                       .arg(c.abbruch)
                       .arg(c.alleAbbrechen)
                       .arg(c.closed)
                       .toUtf8()
                       .constData());
}
}  // namespace QTest

// Qt Test runs the private slots, and a slot with a partner ending in _data runs once for each row
// of that partner. Most tests get their window from MakeEditor, which ties the operations to a
// Calls object; Calls is declared before the editor so that it outlives it. Three tests construct
// MailEditor directly instead, because their send operation has to act on the window that is
// calling it.
class EditorActionsTest : public QObject {
    Q_OBJECT

  private slots:
    // A row's values must follow the order and types of the columns. "present" tells whether the
    // clicked button's operation is supplied, and the last four columns are the expected calls
    // after one click. Senden is the special case: it keeps the window open when sending fails and
    // also when the operation is absent, although sendResult is true in that row.
    void actionButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("sendResult");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("send");
        QTest::addColumn<int>("sendLater");
        QTest::addColumn<int>("abbruch");
        QTest::addColumn<int>("alleAbbrechen");
        QTest::newRow("Senden succeeds") << "btnSenden" << true << true << true << 1 << 0 << 0 << 0;
        QTest::newRow("Senden fails") << "btnSenden" << true << false << false << 1 << 0 << 0 << 0;
        QTest::newRow("Senden absent") << "btnSenden" << false << true << false << 0 << 0 << 0 << 0;
        QTest::newRow("Später senden") << "btnSpaeterSenden" << true << true << true << 0 << 1 << 0 << 0;
        // Unlike Senden, the other three buttons close the window even when their operation is
        // absent; then nothing is counted except the closed signal.
        QTest::newRow("Später senden absent")
            << "btnSpaeterSenden" << false << true << true << 0 << 0 << 0 << 0;
        QTest::newRow("Abbrechen") << "btnAbbrechen" << true << true << true << 0 << 0 << 1 << 0;
        QTest::newRow("Abbrechen absent") << "btnAbbrechen" << false << true << true << 0 << 0 << 0 << 0;
        QTest::newRow("Alle abbrechen") << "btnAlleAbbrechen" << true << true << true << 0 << 0 << 0 << 1;
        QTest::newRow("Alle abbrechen absent")
            << "btnAlleAbbrechen" << false << true << true << 0 << 0 << 0 << 0;
    }

    // Clicks one button, compares the counts, and then closes the window once more from whichever
    // state it is in. A window that has closed must stay silent, while one that is still open must
    // report a normal close.
    void actionButtons() {
        QFETCH(QString, button);
        QFETCH(bool, present);
        QFETCH(bool, sendResult);
        QFETCH(bool, closes);
        QFETCH(int, send);
        QFETCH(int, sendLater);
        QFETCH(int, abbruch);
        QFETCH(int, alleAbbrechen);
        Operations operations;
        // Only the clicked button's operation is changed; the others keep the defaults of
        // Operations. The Senden rows that stay open depend on this, because their final close is
        // expected to reach abbruch.
        if (button == "btnSenden") operations.send = present;
        if (button == "btnSpaeterSenden") operations.sendLater = present;
        if (button == "btnAbbrechen") operations.abbruch = present;
        if (button == "btnAlleAbbrechen") operations.alleAbbrechen = present;
        Content content;
        content.To = "an@example.org";
        content.Subject = "Betreff";
        Calls calls;
        calls.sendResult = sendResult;
        const auto editor = MakeEditor(calls, Settings{true, true, true, true, true}, content, operations);
        QVERIFY(ShowAndExpose(*editor));

        QTest::mouseClick(Find<QPushButton>(*editor, button.toUtf8().constData()), Qt::LeftButton);
        // The parentheses around Counts{...} are required: the preprocessor does not treat braces
        // as grouping, so the commas inside would otherwise split the macro's arguments.
        QCOMPARE(CountsOf(calls), (Counts{send, sendLater, abbruch, alleAbbrechen, closes ? 1 : 0}));
        QCOMPARE(editor->isVisible(), !closes);
        // The operations get the collected content.
        for (const Content& handed : calls.handedOn) {
            QCOMPARE(handed.To, std::optional<std::string>("an@example.org"));
            QCOMPARE(handed.Subject, std::optional<std::string>("Betreff"));
        }
        if (closes) {
            QCOMPARE(editor->Hwnd(), std::uintptr_t{0});
            // Closing again reports nothing more.
            editor->close();
            // The closed count stays at 1 and the operation is not repeated. For "Abbrechen" the
            // counts remain {0, 0, 1, 0, 1}, so the second close must not call DoAbbruch again.
            QCOMPARE(CountsOf(calls), (Counts{send, sendLater, abbruch, alleAbbrechen, 1}));
            return;
        }
        // Still open with its content; the title bar's close then reports through DoAbbruch, once.
        QCOMPARE(Find<Skribol::SingleLineTextBox>(*editor, "txtAn")->Text(),
                 QStringLiteral("an@example.org"));
        QVERIFY(editor->close());
        // The literal 1 in third place is the DoAbbruch call made by the close. "Senden fails"
        // ends with {1, 0, 1, 0, 1} and "Senden absent" with {0, 0, 1, 0, 1}.
        QCOMPARE(CountsOf(calls), (Counts{send, sendLater, 1, alleAbbrechen, 1}));
    }

    void closeWithoutButton_data() {
        QTest::addColumn<bool>("abbruchPresent");
        QTest::addColumn<bool>("throughEvent");
        QTest::newRow("close, DoAbbruch present") << true << false;
        QTest::newRow("close, DoAbbruch absent") << false << false;
        QTest::newRow("close event, DoAbbruch present") << true << true;
        QTest::newRow("close event, DoAbbruch absent") << false << true;
    }

    // Closes the window without any of its buttons, by both routes of the data table. Both must
    // call DoAbbruch at most once, emit closed once and reset the handle; an absent DoAbbruch must
    // not prevent the close.
    void closeWithoutButton() {
        QFETCH(bool, abbruchPresent);
        QFETCH(bool, throughEvent);
        Operations operations;
        operations.abbruch = abbruchPresent;
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, std::nullopt, operations);
        QVERIFY(ShowAndExpose(*editor));
        // Without this check, the zero expected after the close could also come from a handle that
        // was never set.
        QVERIFY(editor->Hwnd() != 0);
        if (throughEvent) {
            // sendEvent delivers synchronously, so an event on the stack is fine here. This route
            // bypasses QWidget::close and its return value; the answer is read from the event's
            // accepted flag instead.
            QCloseEvent close;
            QApplication::sendEvent(editor.get(), &close);
            QVERIFY(close.isAccepted());
        } else {
            QVERIFY(editor->close());
        }
        QCOMPARE(CountsOf(calls), (Counts{0, 0, abbruchPresent ? 1 : 0, 0, 1}));
        QCOMPARE(editor->Hwnd(), std::uintptr_t{0});
        editor->close();
        QCOMPARE(CountsOf(calls), (Counts{0, 0, abbruchPresent ? 1 : 0, 0, 1}));
    }

    void secondClickWhileSending() {
        // An operation that runs a local event loop lets the user click again; the mail goes once.
        int sends = 0;
        // The pointer is declared before it is filled so that the lambda can capture it by
        // reference. The lambda first runs on a click, when the assignment below is done.
        std::unique_ptr<MailEditor> editor;
        editor = std::make_unique<MailEditor>(
            std::nullopt,
            [&](const Content&) {
                ++sends;
                // Only the first call clicks again. If the window let the nested click through,
                // sends would become 2 and the recursion would still stop there, giving a clean
                // failure instead of a stack overflow.
                if (sends == 1) QTest::mouseClick(Find<QPushButton>(*editor, "btnSenden"), Qt::LeftButton);
                // A failed send keeps the window open, which the later click needs.
                return false;
            },
            nullptr, nullptr, nullptr, nullptr, std::nullopt, std::nullopt);
        QVERIFY(ShowAndExpose(*editor));
        QTest::mouseClick(Find<QPushButton>(*editor, "btnSenden"), Qt::LeftButton);
        QCOMPARE(sends, 1);
        // The block against repeated clicks must end with the operation: after the failed send a
        // new click sends again, so the count goes from 1 to 2.
        QTest::mouseClick(Find<QPushButton>(*editor, "btnSenden"), Qt::LeftButton);
        QCOMPARE(sends, 2);
    }

    void closeAskedForWhileSending_data() {
        QTest::addColumn<bool>("sent");
        QTest::newRow("send succeeds") << true;
        QTest::newRow("send fails") << false;
    }

    void closeAskedForWhileSending() {
        // The window system's close during the operation is not lost: a failed send leaves it for the window
        // to carry out afterwards, as a close without a button.
        QFETCH(bool, sent);
        int abbruch = 0;
        std::unique_ptr<MailEditor> editor;
        editor = std::make_unique<MailEditor>(
            std::nullopt,
            [&](const Content&) {
                // The request goes to the QWindow rather than to QWidget::close, and it arrives
                // while the click on btnSenden is still being handled.
                editor->windowHandle()->close();
                return sent;
            },
            nullptr, [&] { ++abbruch; }, nullptr, nullptr, std::nullopt, std::nullopt);
        QVERIFY(ShowAndExpose(*editor));
        QTest::mouseClick(Find<QPushButton>(*editor, "btnSenden"), Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        // After a successful send the window closes as sent, so DoAbbruch stays at 0. After a
        // failed one the postponed close counts as a close without a button and calls it once.
        QCOMPARE(abbruch, sent ? 0 : 1);
    }

    void windowDeletedWhileSending() {
        // A process that ends deletes its windows from inside an operation's local loop.
        std::unique_ptr<MailEditor> editor;
        editor = std::make_unique<MailEditor>(
            std::nullopt,
            [&](const Content&) {
                // Destroys the window while its own click handling is still on the call stack.
                // Returning true then reports a successful send, which normally makes the window
                // close itself, so the code after the operation must notice that the window is
                // gone before it touches any member.
                editor.reset();
                return true;
            },
            nullptr, nullptr, nullptr, nullptr, std::nullopt, std::nullopt);
        QVERIFY(ShowAndExpose(*editor));
        QTest::mouseClick(Find<QPushButton>(*editor, "btnSenden"), Qt::LeftButton);
        // The real proof is that the click returns without a crash; this line only confirms that
        // the operation ran.
        QVERIFY(editor == nullptr);
    }

    void recipientSearch_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("searchPresent");
        QTest::addColumn<bool>("resultPresent");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty box") << "btnAn"
                                   << "txtAn"
                                   << "" << true << true << "a@x.de"
                                   << "a@x.de";
        QTest::newRow("appended") << "btnAn"
                                  << "txtAn"
                                  << "a@x.de" << true << true << "b@y.de"
                                  << "a@x.de;b@y.de";
        QTest::newRow("trailing semicolon doubled") << "btnCC"
                                                    << "txtCC"
                                                    << "a@x.de;" << true << true << "b@y.de"
                                                    << "a@x.de;;b@y.de";
        QTest::newRow("empty result tidies the ends") << "btnBCC"
                                                      << "txtBcc"
                                                      << ";;a@x.de; b@y.de;;" << true << true << ""
                                                      << "a@x.de; b@y.de";
        QTest::newRow("absent result") << "btnAn"
                                       << "txtAn"
                                       << ";a@x.de;" << true << false << ""
                                       << "a@x.de";
        // Only semicolons are trimmed. The blanks at the outer ends and around the inner
        // semicolons are kept exactly.
        QTest::newRow("blanks stay") << "btnCC"
                                     << "txtCC"
                                     << " a@x.de ; " << true << true << " b@y.de "
                                     << " a@x.de ; ; b@y.de ";
        QTest::newRow("result with semicolons") << "btnBCC"
                                                << "txtBcc"
                                                << "a@x.de" << true << true << ";b@y.de;c@z.de;"
                                                << "a@x.de;;b@y.de;c@z.de";
        // The click edits the box even when there is no search to call.
        QTest::newRow("no search still tidies") << "btnAn"
                                                << "txtAn"
                                                << ";a@x.de;" << false << false << ""
                                                << "a@x.de";
        QTest::newRow("only semicolons") << "btnCC"
                                         << "txtCC"
                                         << ";;;" << true << true << ""
                                         << "";
    }

    void recipientSearch() {
        QFETCH(QString, button);
        QFETCH(QString, box);
        QFETCH(QString, before);
        QFETCH(bool, searchPresent);
        QFETCH(bool, resultPresent);
        QFETCH(QString, result);
        QFETCH(QString, after);
        Operations operations;
        operations.search = searchPresent;
        Calls calls;
        // An absent result is a different case from an empty one, so searchResult is left
        // untouched here and the row's result column is ignored.
        if (resultPresent) calls.searchResult = result.toStdString();
        const auto editor = MakeEditor(calls, std::nullopt, std::nullopt, operations);
        QVERIFY(ShowAndExpose(*editor));
        auto* textBox = Find<Skribol::SingleLineTextBox>(*editor, box.toUtf8().constData());
        textBox->SetText(before);

        QTest::mouseClick(Find<QPushButton>(*editor, button.toUtf8().constData()), Qt::LeftButton);
        QCOMPARE(textBox->Text(), after);
        if (searchPresent) {
            // The search is called with the window's native handle.
            QCOMPARE(calls.searchHandles,
                     (std::vector<std::uintptr_t>{static_cast<std::uintptr_t>(editor->winId())}));
            // The comparison above would also hold if both handles were zero.
            QVERIFY(calls.searchHandles.front() != 0);
        }
        QCOMPARE(CountsOf(calls), (Counts{0, 0, 0, 0, 0}));
    }

    // The window and its text box each report the setting, and the two must agree: on at the
    // start, off, and on again. The window is never shown, so the switch has to work before that.
    void formattingSwitch() {
        Calls calls;
        const auto editor = MakeEditor(calls);
        auto* body = Find<RTFEditor::RTFBox>(*editor, "rtfBox");
        QVERIFY(editor->FormattingEnabled());
        QVERIFY(body->FormattingEnabled());
        editor->SetFormattingEnabled(false);
        QVERIFY(!editor->FormattingEnabled());
        QVERIFY(!body->FormattingEnabled());
        editor->SetFormattingEnabled(true);
        QVERIFY(editor->FormattingEnabled());
        QVERIFY(body->FormattingEnabled());
    }

    // The gesture is exactly Ctrl and Alt with the left button. One modifier too many or too few,
    // or the right button, must leave the trace state alone, whatever control lies under the
    // pointer.
    void traceGesture_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("switches");
        const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        QTest::newRow("Ctrl+Alt on a button") << "btnAn" << int(Qt::LeftButton) << ctrlAlt << true;
        QTest::newRow("Ctrl+Alt on a label") << "lblAnlagen" << int(Qt::LeftButton) << ctrlAlt << true;
        QTest::newRow("Ctrl+Alt on a text box") << "txtBetreff" << int(Qt::LeftButton) << ctrlAlt << true;
        QTest::newRow("Ctrl+Alt+Shift")
            << "btnAn" << int(Qt::LeftButton) << (ctrlAlt | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+Alt+Meta")
            << "btnAn" << int(Qt::LeftButton) << (ctrlAlt | Qt::MetaModifier) << false;
        // The explicit conversion is needed because Qt Test checks a value's type against its
        // column at run time, and a single enumerator is not a Qt::KeyboardModifiers.
        QTest::newRow("Ctrl only") << "btnAn" << int(Qt::LeftButton)
                                   << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("Alt only") << "btnAn" << int(Qt::LeftButton) << Qt::KeyboardModifiers(Qt::AltModifier)
                                  << false;
        QTest::newRow("no modifier") << "btnAn" << int(Qt::LeftButton) << Qt::KeyboardModifiers() << false;
        QTest::newRow("right button") << "lblAnlagen" << int(Qt::RightButton) << ctrlAlt << false;
    }

    void traceGesture() {
        QFETCH(QString, target);
        QFETCH(int, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, switches);
        Calls calls;
        const auto editor = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        auto* control = Find<QWidget>(*editor, target.toUtf8().constData());
        QVERIFY(control != nullptr);
        // The click goes to the window, so the control's centre has to be given in window
        // coordinates.
        const QPoint at = control->mapTo(editor.get(), control->rect().center());

        for (int press = 0; press < 2; ++press) {
            const bool before = Tolv::TOLV_TRACE::IsOn();
            // Sending the click to the QWindow lets Qt find the control under the pointer, as with
            // a real press. A click sent straight to the widget would skip that step.
            QTest::mouseClick(editor->windowHandle(), static_cast<Qt::MouseButton>(button), modifiers, at);
            // Switched exactly once per press: twice would leave the state as it was.
            QCOMPARE(Tolv::TOLV_TRACE::IsOn(), switches ? !before : before);
        }
        // The press still reached the control under the pointer.
        if (target == "btnAn") QCOMPARE(calls.searchHandles.size(), std::size_t{2});
        // The trace state is static and outlives the editor, so it is switched off here to keep
        // later tests from running with it on.
        if (Tolv::TOLV_TRACE::IsOn()) Tolv::TOLV_TRACE::SWITCH();
    }

    // Hwnd follows the life of the shown window: 0 before it is shown, the native id while it is
    // open, and 0 again after the close.
    void nativeHandle() {
        Calls calls;
        const auto editor = MakeEditor(calls);
        QCOMPARE(editor->Hwnd(), std::uintptr_t{0});
        QVERIFY(ShowAndExpose(*editor));
        QCOMPARE(editor->Hwnd(), static_cast<std::uintptr_t>(editor->winId()));
        QVERIFY(editor->Hwnd() != 0);
        editor->close();
        QCOMPARE(editor->Hwnd(), std::uintptr_t{0});
    }
};

namespace SkribolTest {
// The class is defined only in this source file, so callers get it as a plain QObject that they
// own. For the same reason the generated moc code is included at the end, where the class is
// already complete.
std::unique_ptr<QObject> MakeEditorActionsTest() {
    return std::make_unique<EditorActionsTest>();
}
}  // namespace SkribolTest

#include "EditorActionsTest.moc"
