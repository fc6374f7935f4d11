// What a compose window does beyond the fields: files and images given to the body become attachments, the
// body's view zooms and finds, every tool says what it does, and the keyboard focus can be seen.
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QUrl>

#include <sys/stat.h>

#include <rtfeditor/RTFBox.h>

#include "EditorFixture.h"
#include "SpellingHelpers.h"
#include "TestClasses.h"

using namespace SkribolTest;
using namespace Qt::Literals::StringLiterals;

namespace {

QStringList Shown(const MailEditor& editor) {
    QStringList texts;
    const auto* list = Find<QListWidget>(editor, "lstAttachments");
    for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text().section(u" ("_s, 0, 0);
    return texts;
}

QStringList Listed(const MailEditor& editor) {
    const std::optional<std::string> collected = editor.GetMailContentInfo().Attachments;
    return collected ? QString::fromStdString(*collected).split(u';') : QStringList();
}

QTextEdit* Body(const MailEditor& editor) {
    return Find<QTextEdit>(editor, "bodyTextArea");
}

// A drag that enters the body and is dropped on it, as the window system delivers a drop.
bool DropOn(QWidget* target, QMimeData* data) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// What a file manager puts in a drag of files: their URLs, and their addresses as text.
QMimeData* FileDrag(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    QStringList lines;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
        lines << QUrl::fromLocalFile(path).toString();
    }
    data->setUrls(urls);
    data->setText(lines.join(u'\n'));
    return data;
}

QImage Picture(QColor colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

void PasteWithKeys(QWidget* target, QMimeData* data) {
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
}

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

// The rows of the view's picture that hold dark pixels: how tall the drawn text stands.
int InkHeight(QWidget* view) {
    const QImage picture = view->grab().toImage();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qGray(picture.pixel(x, y)) < 100) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

// Whether the window's picture shows the focus ring round the control: the middles of the four sides, just
// outside it, in the highlight colour.
bool Ringed(const QImage& shot, const QWidget& window, const QWidget* control) {
    const QColor highlight = window.palette().color(QPalette::Active, QPalette::Highlight);
    const QRect at = InWindow(window, control);
    const int out = 2;
    for (const QPoint point :
         {QPoint(at.left() - out, at.center().y()), QPoint(at.right() + out, at.center().y()),
          QPoint(at.center().x(), at.top() - out), QPoint(at.center().x(), at.bottom() + out)}) {
        if (shot.pixelColor(point) != highlight) return false;
    }
    return true;
}

Content MailWithBody(const std::string& body) {
    Content content;
    content.To = "anna@example.org";
    content.CC = "bert@example.org";
    content.BCC = "chef@example.org";
    content.TextBody = body;
    content.HtmlMail = true;
    return content;
}

}  // namespace

class EditorComposeTest : public QObject {
    Q_OBJECT

  private slots:
    void filesDroppedOnTheBodyAreAttached() {
        Files folder;
        const QString first = folder.Write("bericht.pdf");
        const QString second = folder.Write("notiz.txt");
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, MailWithBody("Hallo"));
        QVERIFY(ShowAndExpose(*editor));
        QTextEdit* body = Body(*editor);
        const std::unique_ptr<QMimeData> data(FileDrag({first, second}));
        QVERIFY(DropOn(body->viewport(), data.get()));
        QCOMPARE(Listed(*editor), (QStringList{first, second}));
        // The text stays as it was: no file address in the mail.
        QCOMPARE(editor->GetMailContentInfo().TextBody, std::optional<std::string>("Hallo"));

        // Pasted files are attached the same way.
        const QString third = folder.Write("tabelle.csv");
        body->setFocus();
        PasteWithKeys(body, FileDrag({third}));
        QCOMPARE(Listed(*editor), (QStringList{first, second, third}));
        QCOMPARE(editor->GetMailContentInfo().TextBody, std::optional<std::string>("Hallo"));

        // A dropped web link is still text.
        auto link = std::make_unique<QMimeData>();
        link->setUrls({QUrl(u"https://example.org/angebot"_s)});
        QVERIFY(DropOn(body->viewport(), link.get()));
        QVERIFY(editor->GetMailContentInfo().TextBody->find("https://example.org/angebot") !=
                std::string::npos);
    }

    void aReadOnlyListRefusesWhatIsGivenToTheBody() {
        Files folder;
        QVERIFY(!folder.Write("vorgabe.pdf").isEmpty());
        const QString other = folder.Write("anderes.pdf");
        Content content = MailWithBody("Hallo");
        content.AttachmentsPath = folder.Path().toStdString();
        content.Attachments = "vorgabe.pdf";
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, content);
        QVERIFY(ShowAndExpose(*editor));
        QTextEdit* body = Body(*editor);
        const std::unique_ptr<QMimeData> data(FileDrag({other}));
        QVERIFY(!DropOn(body->viewport(), data.get()));
        QVERIFY(editor->findChildren<QMessageBox*>().isEmpty());
        body->setFocus();
        PasteWithKeys(body, FileDrag({other}));
        QTRY_COMPARE(FailureBoxes(*editor).size(), 1);
        FailureBoxes(*editor).front()->accept();
        QTRY_VERIFY(FailureBoxes(*editor).isEmpty());
        // A paste is not refused in silence: a box says why nothing was attached.
        body->setFocus();
        PasteWithKeys(body, [] {
            auto* image = new QMimeData;
            image->setImageData(Picture(Qt::red));
            return image;
        }());
        QTRY_COMPARE(FailureBoxes(*editor).size(), 1);
        QVERIFY(FailureBoxes(*editor).front()->text().contains(u"vorgegeben"_s));
        FailureBoxes(*editor).front()->accept();
        QCOMPARE(Shown(*editor), QStringList{u"vorgabe.pdf"_s});
        QCOMPARE(editor->GetMailContentInfo().TextBody, std::optional<std::string>("Hallo"));
    }

    void pastedImagesAreAttachedAsNumberedPngFiles_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Später senden") << u"btnSpaeterSenden"_s << true;
        QTest::newRow("Senden") << u"btnSenden"_s << false;
        QTest::newRow("Abbrechen") << u"btnAbbrechen"_s << false;
    }

    void pastedImagesAreAttachedAsNumberedPngFiles() {
        QFETCH(QString, button);
        QFETCH(bool, kept);
        Calls calls;
        auto editor = MakeEditor(calls, std::nullopt, MailWithBody("Hallo"));
        QVERIFY(ShowAndExpose(*editor));
        QTextEdit* body = Body(*editor);
        body->setFocus();
        // A bare image, and a browser's copied image: HTML without text beside it, its address as text.
        PasteWithKeys(body, [] {
            auto* image = new QMimeData;
            image->setImageData(Picture(Qt::red));
            return image;
        }());
        PasteWithKeys(body, [] {
            auto* image = new QMimeData;
            image->setImageData(Picture(Qt::blue));
            image->setHtml(u"<img src=\"https://example.org/b.png\">"_s);
            image->setText(u"https://example.org/b.png"_s);
            return image;
        }());
        // A text that comes with an image of itself (a spreadsheet's cells) is pasted as text.
        PasteWithKeys(body, [] {
            auto* cells = new QMimeData;
            cells->setImageData(Picture(Qt::green));
            cells->setText(u" Zellen"_s);
            return cells;
        }());
        QCOMPARE(Shown(*editor), (QStringList{u"Bild 1.png"_s, u"Bild 2.png"_s}));
        QCOMPARE(editor->GetMailContentInfo().TextBody, std::optional<std::string>("Hallo Zellen"));
        const QStringList paths = Listed(*editor);
        QCOMPARE(paths.size(), 2);
        const QList<QColor> colours{Qt::red, Qt::blue};
        for (qsizetype i = 0; i < paths.size(); ++i) {
            QImage saved;
            QVERIFY(saved.load(paths[i], "PNG"));
            QCOMPARE(saved.pixelColor(5, 5), colours[i]);
        }
        // Their folder is this user's alone, fresh, not a link; each file is readable by the user only.
        const QString folder = QFileInfo(paths.front()).path();
        struct stat info {};
        QCOMPARE(lstat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 07777, 0700u);
        QCOMPARE(info.st_uid, geteuid());
        QCOMPARE(lstat(QFile::encodeName(paths.front()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 077, 0u);

        // Removed from the list before the end: it goes in any case.
        auto* list = Find<QListWidget>(*editor, "lstAttachments");
        list->setCurrentRow(1);
        QTest::mouseClick(Find<QPushButton>(*editor, "btnDelAttachment"), Qt::LeftButton);
        QCOMPARE(Shown(*editor), QStringList{u"Bild 1.png"_s});

        QTest::mouseClick(Find<QPushButton>(*editor, button.toUtf8().constData()), Qt::LeftButton);
        QTRY_COMPARE(calls.closed, 1);
        editor.reset();
        QCOMPARE(QFileInfo::exists(paths[0]), kept);
        QVERIFY(!QFileInfo::exists(paths[1]));
        QCOMPARE(QFileInfo::exists(folder), kept);
        if (kept) {
            QCOMPARE(calls.handedOn.back().Attachments, std::optional<std::string>(paths[0].toStdString()));
            QFile::remove(paths[0]);
            QDir().rmdir(folder);
        }
    }

    void theBodyZoomsWithoutChangingTheMail() {
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, MailWithBody("Sehr geehrte Frau Meier"));
        QVERIFY(ShowAndExpose(*editor));
        QTextEdit* body = Body(*editor);
        body->setFocus();
        const Content before = editor->GetMailContentInfo();
        const int normal = InkHeight(body->viewport());
        QVERIFY(normal > 0);
        QTest::keyClick(body, Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(body, Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(body, Qt::Key_Plus, Qt::ControlModifier);
        const int larger = InkHeight(body->viewport());
        QVERIFY2(larger > normal, qPrintable(u"%1 %2"_s.arg(normal).arg(larger)));
        // The wheel with Ctrl held zooms as the keys do; the text area itself does not zoom its font.
        const auto wheel = [&](int steps) {
            for (int i = 0; i < std::abs(steps); ++i) {
                QWheelEvent event(QPointF(body->viewport()->rect().center()),
                                  body->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                                  QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton, Qt::ControlModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(body->viewport(), &event);
            }
        };
        wheel(-3);
        QCOMPARE(InkHeight(body->viewport()), normal);
        wheel(3);
        QCOMPARE(InkHeight(body->viewport()), larger);
        QTest::keyClick(body, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(InkHeight(body->viewport()), normal);
        for (int i = 0; i < 4; ++i) QTest::keyClick(body, Qt::Key_Minus, Qt::ControlModifier);
        const int smaller = InkHeight(body->viewport());
        QVERIFY2(smaller < normal, qPrintable(u"%1 %2"_s.arg(normal).arg(smaller)));
        // Bounded both ways.
        auto* box = Find<RTFEditor::RTFBox>(*editor, "rtfBox");
        wheel(-40);
        QVERIFY(InkHeight(body->viewport()) > 0);
        QCOMPARE(box->Zoom(), RTFEditor::RTFBox::MinZoom);
        wheel(60);
        QCOMPARE(box->Zoom(), RTFEditor::RTFBox::MaxZoom);
        wheel(-100);
        // Typed and collected at any zoom, the mail is what it was.
        const Content after = editor->GetMailContentInfo();
        QCOMPARE(after.HTMLBody, before.HTMLBody);
        QCOMPARE(after.TextBody, before.TextBody);
        QCOMPARE(body->font(), editor->font());
        // Where "+" lies on a shifted key, Ctrl+= zooms in as well.
        QTest::keyClick(body, Qt::Key_0, Qt::ControlModifier);
        QTest::keyClick(body, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(box->Zoom(), 100 + RTFEditor::RTFBox::ZoomStep);

        // The wheel with Ctrl held only zooms: the body does not scroll with it.
        box->SetText(QString(u"Zeile\n"_s).repeated(300));
        body->moveCursor(QTextCursor::Start);
        QCOMPARE(body->verticalScrollBar()->value(), 0);
        wheel(-1);
        QCOMPARE(body->verticalScrollBar()->value(), 0);

        // A large body comes in a document of its own: it is shown at the zoom too.
        QTest::keyClick(body, Qt::Key_0, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i) QTest::keyClick(body, Qt::Key_Plus, Qt::ControlModifier);
        box->SetText(QString(RTFEditor::RTFBox::LargeText + 10, u'x'));
        QTRY_VERIFY(!body->isReadOnly());
        body->moveCursor(QTextCursor::Start);
        QApplication::processEvents();
        QVERIFY2(InkHeight(body->viewport()) > 0, "nothing drawn");
        QCOMPARE(body->document()->documentLayout()->paintDevice() != nullptr, true);
    }

    void ctrlFFindsInTheBody() {
        Calls calls;
        const auto editor =
            MakeEditor(calls, std::nullopt, MailWithBody("Angebot eins.\nZweites Angebot.\nDrittes Angebot"));
        QVERIFY(ShowAndExpose(*editor));
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        QTextEdit* body = Body(*editor);
        // From the subject too: the bar belongs to the body, the shortcut to the window.
        auto* subject = Find<QPlainTextEdit>(*editor, "txtBetreff");
        subject->setFocus();
        QTest::keyClick(subject, Qt::Key_F, Qt::ControlModifier);
        auto* field = Find<QLineEdit>(*editor, "findField");
        QVERIFY(field != nullptr && field->isVisible());
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->placeholderText(), u"Im Text suchen"_s);
        // The ring follows the keyboard into the bar, which took its room from the body.
        QApplication::processEvents();
        QVERIFY(Ringed(editor->grab().toImage(), *editor, field));
        // Found as typed, each longer text from where the last was found; case does not count.
        QTest::keyClicks(field, u"GEBOT"_s);
        const auto selection = [&] {
            const QTextCursor cursor = body->textCursor();
            return std::pair(cursor.selectionStart(), cursor.selectedText());
        };
        QCOMPARE(selection(), std::pair(2, u"gebot"_s));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(selection(), std::pair(24, u"gebot"_s));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(selection().first, 41);
        // Round past the end, and back past the start with Shift.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(selection().first, 2);
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(selection().first, 41);
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(selection().first, 24);
        QTest::keyClicks(field, u"x"_s);
        QCOMPARE(Find<QLabel>(*editor, "findStatus")->text(), u"Nicht gefunden"_s);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isVisible());
        QCOMPARE(QApplication::focusWidget(), body);
        QApplication::processEvents();
        QVERIFY(Ringed(editor->grab().toImage(), *editor, body));
        // Opened over a selected word, the bar looks for that word, ready to be typed over.
        QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 8; ++i) QTest::keyClick(body, Qt::Key_Right);
        for (int i = 0; i < 4; ++i) QTest::keyClick(body, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(body, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(field->text(), u"eins"_s);
        QTest::keyClicks(field, u"Drittes"_s);
        QCOMPARE(selection(), std::pair(31, u"Drittes"_s));
        // Ctrl+F once more in the bar: its text is typed over as well.
        QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(field, u"Zweites"_s);
        QCOMPARE(selection(), std::pair(14, u"Zweites"_s));
        QTest::keyClick(field, Qt::Key_Escape);
        // A selection over several lines is no text to look for: the last one stays.
        QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(body, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(body, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(field->text(), u"Zweites"_s);
        QTest::keyClick(field, Qt::Key_Escape);
        // Finding selects and changes nothing of the mail.
        QCOMPARE(editor->GetMailContentInfo().TextBody,
                 std::optional<std::string>("Angebot eins.\r\nZweites Angebot.\r\nDrittes Angebot"));
    }

    // Wherever the keyboard focus goes with Shift+Tab (Tab in the body is a tab), a ring in the highlight
    // colour stands round that control, and only there.
    void theKeyboardFocusShowsAsARing() {
        Calls calls;
        Content content = MailWithBody("Hallo");
        content.Subject = "Betreff";
        const auto editor = MakeEditor(calls, std::nullopt, content);
        QVERIFY(ShowAndExpose(*editor));
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        QWidget* previous = nullptr;
        QStringList seen;
        for (int step = 0; step < 17; ++step) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused != nullptr);
            seen << focused->objectName();
            QApplication::processEvents();
            const QImage shot = editor->grab().toImage();
            QVERIFY2(Ringed(shot, *editor, focused), qPrintable(focused->objectName()));
            if (previous != nullptr)
                QVERIFY2(!Ringed(shot, *editor, previous), qPrintable(previous->objectName()));
            previous = focused;
            QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
        }
        // The body was opened in, and the round came through every kind of control.
        QCOMPARE(seen.front(), u"bodyTextArea"_s);
        for (const QString& name : {u"btnSenden"_s, u"chkEmpangsbestätigung"_s, u"cmbWichtigkeit"_s,
                                    u"txtAn"_s, u"lstAttachments"_s, u"txtBetreff"_s})
            QVERIFY2(seen.contains(name), qPrintable(seen.join(u'|')));

        // The window grows as its border is dragged, the controls move inside their panels: the ring
        // stays round the focused one.
        for (int step = 0; step < 17; ++step) {
            QWidget* focused = QApplication::focusWidget();
            editor->resize(editor->size() + QSize(step % 2 == 0 ? 40 : -30, step % 2 == 0 ? 30 : -20));
            QApplication::processEvents();
            QVERIFY2(Ringed(editor->grab().toImage(), *editor, focused), qPrintable(focused->objectName()));
            QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
        }
    }

    // The body's menu offers to paste an image on the clipboard, which is no text, and attaches it.
    void theBodysMenuPastesAnImage() {
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, MailWithBody("Hallo"));
        QVERIFY(ShowAndExpose(*editor));
        auto* image = new QMimeData;
        image->setImageData(Picture(Qt::red));
        QApplication::clipboard()->setMimeData(image);
        bool offered = false;
        OnContextMenu([&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (action->objectName() != u"edit-paste"_s) continue;
                offered = action->isEnabled();
                if (offered) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            }
            menu->close();
        });
        RightClickAt(Body(*editor), 0);
        QVERIFY(offered);
        QTRY_COMPARE(Shown(*editor), QStringList{u"Bild 1.png"_s});
        QCOMPARE(editor->GetMailContentInfo().TextBody, std::optional<std::string>("Hallo"));
    }

    void theToolsAndTheImportanceSayWhatTheyDo() {
        Calls calls;
        const auto editor = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        auto* tools = editor->findChild<QToolBar*>(u"formatToolBar"_s);
        const QList<std::pair<const char*, QString>> expected{
            {"actionBold", u"Fett"_s},
            {"actionItalic", u"Kursiv"_s},
            {"actionUnderline", u"Unterstrichen"_s},
            {"actionUndo", u"Rückgängig"_s},
            {"actionRedo", u"Wiederholen"_s},
        };
        for (const auto& [name, text] : expected) {
            auto* action = tools->findChild<QAction*>(QString::fromUtf8(name));
            QVERIFY2(action != nullptr, name);
            QCOMPARE(AccessibleName(tools->widgetForAction(action)), text);
        }
        auto* importance = Find<QComboBox>(*editor, "cmbWichtigkeit");
        for (const int index : {0, 2}) {
            importance->setCurrentIndex(index);
            QCOMPARE(AccessibleName(importance), u"Wichtigkeit"_s);
        }
    }
};

namespace SkribolTest {
std::unique_ptr<QObject> MakeEditorComposeTest() {
    return std::make_unique<EditorComposeTest>();
}
}  // namespace SkribolTest

#include "EditorComposeTest.moc"
