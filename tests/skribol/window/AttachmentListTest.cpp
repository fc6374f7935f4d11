// The attachment row: the host's prefill, "+", "-", keys, dropped files, opening a file and collecting.
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "EditorFixture.h"
#include "TestClasses.h"

using namespace SkribolTest;

// Lets the optional strings travel through the QVariant columns of the test tables, where absent
// and empty must stay apart. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// The texts in row order, with the size in brackets that the list puts behind each name.
QStringList Shown(const MailEditor& editor) {
    QStringList texts;
    const auto* list = Find<QListWidget>(editor, "lstAttachments");
    for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
    return texts;
}

QListWidget* List(const MailEditor& editor) {
    return Find<QListWidget>(editor, "lstAttachments");
}

// A control without an effect is drawn at full strength, hence 1.0; the cast gives null for a
// missing effect as well as for one of another type.
qreal Opacity(const QWidget* control) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(control->graphicsEffect());
    return effect != nullptr ? effect->opacity() : 1.0;
}

// True only if both buttons are disabled and dimmed to 0.3. A false result therefore does not
// prove that both can be used: one differing button is enough.
bool IsReadOnly(const MailEditor& editor) {
    const auto* add = Find<QPushButton>(editor, "btnAddAttachment");
    const auto* del = Find<QPushButton>(editor, "btnDelAttachment");
    return !add->isEnabled() && !del->isEnabled() && Opacity(add) == 0.3 && Opacity(del) == 0.3;
}

// "{dir}" stands for the test's folder.
QString Expand(QString text, const Files& files) {
    // Works on its own copy of the text, since replace changes the string in place.
    return text.replace(QStringLiteral("{dir}"), files.Path());
}

// The enter event has to come first: QApplication passes a drop on to the widget that accepted the
// enter, so a refused enter also means no drop. Both events are handled before sendEvent returns,
// so data may live on the stack.
void Drop(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

void DoubleClickRow(QListWidget* list, int row) {
    const QPoint at = list->visualItemRect(list->item(row)).center();
    // An item view takes its mouse events on the viewport, and visualItemRect is given in the
    // viewport's coordinates too.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Puts a stand-in xdg-open first on PATH for as long as it lives: it writes its arguments to a file and
// ends with the exit code that the file's name asks for ("exit3.pdf").
class FakeXdgOpen {
  public:
    FakeXdgOpen() : path_(qgetenv("PATH")) {
        QFile script(bin_.filePath(QStringLiteral("xdg-open")));
        script.open(QIODevice::WriteOnly);
        // Each argument gets a line of its own in "called", so a path split in two would show as
        // two lines. For "exit3.pdf" the first expansion leaves "3.pdf" and the second "3", which
        // becomes the exit code; a name without "exit" and a digit ends with 0.
        script.write(
            "#!/bin/sh\n"
            "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/called\"\n"
            "case \"$1\" in *exit[0-9]*) code=${1##*exit}; exit ${code%%.*};; esac\n"
            "exit 0\n");
        // Closed before anyone runs it: the text has to be on disk, and Linux does not execute a
        // file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Put in front of the old PATH, not in its place, because the script itself needs dirname
        // from there.
        qputenv("PATH", bin_.path().toUtf8() + ":" + path_);
    }
    ~FakeXdgOpen() { qputenv("PATH", path_); }
    FakeXdgOpen(const FakeXdgOpen&) = delete;
    FakeXdgOpen& operator=(const FakeXdgOpen&) = delete;

    // Gives an empty string until the script has run, so a test can poll it. The last character,
    // the line break that printf adds, is cut off.
    [[nodiscard]] QString CalledWith() const {
        QFile called(bin_.filePath(QStringLiteral("called")));
        if (!called.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(called.readAll()).chopped(1);
    }

  private:
    QTemporaryDir bin_;
    QByteArray path_;
};

// No opener at all: an empty PATH.
class NoOpener {
  public:
    // PATH names one directory that exists and holds nothing, and the old value is not appended,
    // so the search fails whatever the machine has installed.
    NoOpener() : path_(qgetenv("PATH")) { qputenv("PATH", empty_.path().toUtf8()); }
    ~NoOpener() { qputenv("PATH", path_); }
    NoOpener(const NoOpener&) = delete;
    NoOpener& operator=(const NoOpener&) = delete;

  private:
    QTemporaryDir empty_;
    QByteArray path_;
};

}  // namespace

// QTest runs the private slots one by one; a slot ending in _data fills the table for the slot of
// the same name. Each test makes its own folder and editor, so no list carries over to the next.
// PATH is the one thing changed for the whole process, and the two helper classes put it back.
class AttachmentListTest : public QObject {
    Q_OBJECT

  private slots:
    // "files" are created before the editor, "shown" is the list's text and "collected" what the
    // editor gives back. readOnly is true as soon as the host names an existing directory and a
    // list, even if no entry comes of it.
    void prefill_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<std::optional<std::string>>("directory");
        QTest::addColumn<std::optional<std::string>>("attachments");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("collected");  // "<absent>" for none
        const QStringList ab{"a.pdf", "b.pdf"};
        // The folder gets its name only when the row runs, so the table holds a placeholder until
        // then.
        const auto dir = std::optional<std::string>("{dir}");
        const auto text = [](const char* t) { return std::optional<std::string>(t); };
        // The blank after the semicolon stays in the text shown but not in the path collected.
        QTest::newRow("two files, the second with its space")
            << ab << dir << text("a.pdf; b.pdf") << QStringList{"a.pdf (1 KB)", " b.pdf (1 KB)"} << true
            << "{dir}/a.pdf;{dir}/b.pdf";
        QTest::newRow("neither file exists")
            << QStringList() << dir << text("a.pdf; b.pdf") << QStringList() << true << "<absent>";
        QTest::newRow("empty directory")
            << ab << text("") << text("a.pdf") << QStringList() << false << "<absent>";
        QTest::newRow("absent directory")
            << ab << std::optional<std::string>() << text("a.pdf") << QStringList() << false << "<absent>";
        // The path exists, but as a file, and so counts like a missing directory: no entries, and
        // the list stays open to the user.
        QTest::newRow("not a directory")
            << ab << text("{dir}/a.pdf") << text("a.pdf") << QStringList() << false << "<absent>";
        QTest::newRow("inline form") << ab << text("*notiz.txt") << text("Inhalt") << QStringList() << false
                                     << "<absent>";
        // The directory is not trimmed, unlike the items: with the blanks it names no folder.
        QTest::newRow("directory with blanks around")
            << ab << text(" {dir} ") << text("a.pdf") << QStringList() << false << "<absent>";
        QTest::newRow("absent list") << ab << dir << std::optional<std::string>() << QStringList() << false
                                     << "<absent>";
        // The separator already there is not doubled in the path collected.
        QTest::newRow("directory with a separator")
            << ab << text("{dir}/") << text("a.pdf") << QStringList{"a.pdf (1 KB)"} << true << "{dir}/a.pdf";
        // Both ';' and '|' separate items. The third one has blanks around it and is still
        // recognised as the same file, so duplicates are judged by the path and not by the text.
        QTest::newRow("same file twice") << ab << dir << text("a.pdf;a.pdf| a.pdf ")
                                         << QStringList{"a.pdf (1 KB)"} << true << "{dir}/a.pdf";
        // Both files must be able to exist side by side, so this row needs a file system that
        // tells upper from lower case.
        QTest::newRow("case differs")
            << QStringList{"a.pdf", "A.pdf"} << dir << text("a.pdf;A.pdf")
            << QStringList{"a.pdf (1 KB)", "A.pdf (1 KB)"} << true << "{dir}/a.pdf;{dir}/A.pdf";
        // Paths are compared as written and not resolved: "./a.pdf" is a second entry for the same
        // file and goes out in that spelling.
        QTest::newRow("one file, two spellings")
            << ab << dir << text("a.pdf;./a.pdf") << QStringList{"a.pdf (1 KB)", "./a.pdf (1 KB)"} << true
            << "{dir}/a.pdf;{dir}/./a.pdf";
        // An absolute item is not joined to the directory, and the list shows it with its whole
        // path.
        QTest::newRow("absolute item")
            << QStringList{"sub/c.pdf"} << text("{dir}/sub") << text("{dir}/sub/c.pdf")
            << QStringList{"{dir}/sub/c.pdf (1 KB)"} << true << "{dir}/sub/c.pdf";
        QTest::newRow("trailing semicolon")
            << ab << dir << text("a.pdf;") << QStringList{"a.pdf (1 KB)"} << true << "{dir}/a.pdf";
        // The list as a whole is trimmed first, which leaves "a.pdf " and "  b.pdf". These are
        // shown as they are with " (1 KB)" behind them, hence two blanks after the first name and
        // two before the second.
        QTest::newRow("blanks around the list and items")
            << ab << dir << text("  a.pdf ;  b.pdf  ") << QStringList{"a.pdf  (1 KB)", "  b.pdf (1 KB)"}
            << true << "{dir}/a.pdf;{dir}/b.pdf";
        // Four pieces that lead to no file, one of them empty, come before the good one: a piece
        // that fails must not stop those after it.
        QTest::newRow("names no file can have") << ab << dir << text("a\n.pdf;<>:\"?*;;\t;b.pdf")
                                                << QStringList{"b.pdf (1 KB)"} << true << "{dir}/b.pdf";
        // The length of 12 is needed because the text would otherwise end at the NUL. The item is
        // dropped whole, not shortened to "a".
        QTest::newRow("a NUL in an item")
            << ab << dir << std::optional<std::string>(std::string("a\0.pdf;b.pdf", 12))
            << QStringList{"b.pdf (1 KB)"} << true << "{dir}/b.pdf";
        // "sub" exists, but a folder is no attachment. The list is read-only all the same and
        // stays empty.
        QTest::newRow("a directory as item")
            << QStringList{"sub/c.pdf"} << dir << text("sub") << QStringList() << true << "<absent>";
    }

    void prefill() {
        QFETCH(QStringList, files);
        QFETCH(std::optional<std::string>, directory);
        QFETCH(std::optional<std::string>, attachments);
        QFETCH(QStringList, shown);
        QFETCH(bool, readOnly);
        QFETCH(QString, collected);
        Files folder;
        for (const QString& file : files) {
            // A name such as "sub/c.pdf" needs its folder before the file can be written.
            QDir(folder.Path()).mkpath(QFileInfo(folder.Path() + "/" + file).path());
            QVERIFY(!folder.Write(file).isEmpty());
        }
        // An absent text stays absent: turning it into an empty one would make two of the rows the
        // same.
        const auto expand = [&](const std::optional<std::string>& text) {
            return text ? std::optional<std::string>(
                              Expand(QString::fromStdString(*text), folder).toStdString())
                        : std::nullopt;
        };
        Content content;
        content.AttachmentsPath = expand(directory);
        content.Attachments = expand(attachments);
        Calls calls;
        // The editor looks for the files while it is being made, so they have to be there by now.
        const auto editor = MakeEditor(calls, std::nullopt, content);
        QStringList expected;
        for (const QString& text : shown) expected << Expand(text, folder);
        QCOMPARE(Shown(*editor), expected);
        QCOMPARE(IsReadOnly(*editor), readOnly);
        const std::optional<std::string> got = editor->GetMailContentInfo().Attachments;
        QCOMPARE(got ? QString::fromStdString(*got) : QStringLiteral("<absent>"), Expand(collected, folder));
        // The directory is not handed back, since the attachments collected carry their full
        // paths.
        QCOMPARE(editor->GetMailContentInfo().AttachmentsPath, std::optional<std::string>());
        // The list hands on full paths; the entry keeps its path beside its text.
        if (!expected.isEmpty())
            QVERIFY(QFileInfo(List(*editor)->item(0)->data(Qt::UserRole).toString()).isAbsolute());
    }

    // Sizes are rounded up to whole KB: 1 byte gives 1 and 1025 bytes give 2, while an empty file
    // stays at 0. There is no larger unit, so 1,048,577 bytes are shown as 1025 KB.
    void sizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << qint64(0) << "f.bin (0 KB)";
        QTest::newRow("1 byte") << qint64(1) << "f.bin (1 KB)";
        QTest::newRow("1024") << qint64(1024) << "f.bin (1 KB)";
        QTest::newRow("1025") << qint64(1025) << "f.bin (2 KB)";
        QTest::newRow("2048") << qint64(2048) << "f.bin (2 KB)";
        QTest::newRow("1 MB and 1") << qint64(1024 * 1024 + 1) << "f.bin (1025 KB)";
    }

    void sizes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, shown);
        Files folder;
        (void)folder.Write("f.bin", bytes);
        Content content;
        content.AttachmentsPath = folder.Path().toStdString();
        content.Attachments = "f.bin";
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, content);
        QCOMPARE(Shown(*editor), QStringList{shown});
    }

    void readOnlyList() {
        Files folder;
        (void)folder.Write("a.pdf");
        Content content;
        content.AttachmentsPath = folder.Path().toStdString();
        content.Attachments = "a.pdf";
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, content);
        QVERIFY(ShowAndExpose(*editor));
        QListWidget* list = List(*editor);
        // The list's surface is the control colour, not the usual white.
        const QImage surface = list->viewport()->grab().toImage();
        // Taken near the lower right corner, away from the one entry at the top, so that neither
        // text nor selection colours the pixel.
        QCOMPARE(surface.pixelColor(surface.width() - 3, surface.height() - 3),
                 list->palette().color(QPalette::Button));
        // If the two colours were equal, the comparison above would prove nothing.
        QVERIFY(list->palette().color(QPalette::Button) != list->palette().color(QPalette::Base));

        // A key removes nothing and "+" opens no dialog; a dropped file is refused.
        list->setCurrentRow(0);
        // The keys and "-" need something they could remove, or the unchanged list would say
        // nothing about read-only.
        QVERIFY(list->item(0)->isSelected());
        QTest::keyClick(list, Qt::Key_Delete);
        QTest::keyClick(list, Qt::Key_Backspace);
        QTest::mouseClick(Find<QPushButton>(*editor, "btnDelAttachment"), Qt::LeftButton);
        QTest::mouseClick(Find<QPushButton>(*editor, "btnAddAttachment"), Qt::LeftButton);
        QVERIFY(editor->findChild<QFileDialog*>() == nullptr);
        // The file dropped does exist, so it is the read-only list that turns it away and not a
        // missing file.
        Drop(list->viewport(), {QUrl::fromLocalFile(folder.Write("b.pdf"))});
        QCOMPARE(Shown(*editor), QStringList{"a.pdf (1 KB)"});
    }

    void addWithTheDialog() {
        Files folder;
        const QString first = folder.Write("bericht 1.pdf", 3000);
        const QString second = folder.Write("notiz.txt", 10);
        const QString third = folder.Write("tabelle.csv", 10);
        Calls calls;
        const auto editor = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        QVERIFY(!IsReadOnly(*editor));
        QCOMPARE(List(*editor)->viewport()->backgroundRole(), QPalette::Base);
        // The user picks files in the dialog's folder (several at once as the dialog writes them, each in
        // quotes), then confirms with Enter; no names: Escape.
        const auto choose = [&](const QStringList& names) -> bool {
            // Each failed step gives false and the caller checks the result with QVERIFY: the
            // macro returns without a value and so cannot stand in a lambda that returns bool.
            QTest::mouseClick(Find<QPushButton>(*editor, "btnAddAttachment"), Qt::LeftButton);
            auto* dialog = editor->findChild<QFileDialog*>();
            if (dialog == nullptr || !dialog->isVisible()) return false;
            // Modal to this window only, several files at once.
            if (dialog->windowModality() != Qt::WindowModal ||
                dialog->fileMode() != QFileDialog::ExistingFiles)
                return false;
            // "fileNameEdit" is the name Qt gives the input line in its own dialog; a native
            // dialog of the desktop would have no such child.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name == nullptr) return false;
            if (names.isEmpty()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                // The names typed below have no path, so they are looked up in this folder.
                dialog->setDirectory(folder.Path());
                QStringList quoted;
                for (const QString& file : names) quoted << u'"' + file + u'"';
                // A single name goes in without quotes even if it has a blank in it, as "bericht
                // 1.pdf" does. With several, the quotes tell where one name ends and the next
                // begins.
                name->setText(names.size() == 1 ? names.front() : quoted.join(u' '));
                QTest::keyClick(name, Qt::Key_Return);
            }
            // The dialog goes away only once the event loop runs. Without the wait, the next call
            // could find the old dialog and type into that one.
            return QTest::qWaitFor([&] { return editor->findChild<QFileDialog*>() == nullptr; });
        };
        QVERIFY(choose({QStringLiteral("bericht 1.pdf")}));
        // 3000 bytes are just under three KB and are rounded up.
        QCOMPARE(Shown(*editor), QStringList{"bericht 1.pdf (3 KB)"});
        // The same file again, and a cancelled dialog: nothing more.
        QVERIFY(choose({QStringLiteral("bericht 1.pdf")}));
        QVERIFY(choose({}));
        QCOMPARE(Shown(*editor), QStringList{"bericht 1.pdf (3 KB)"});
        QCOMPARE(editor->GetMailContentInfo().Attachments, std::optional<std::string>(first.toStdString()));
        // Several at once, in the order chosen.
        QVERIFY(choose({QStringLiteral("tabelle.csv"), QStringLiteral("notiz.txt")}));
        QCOMPARE(Shown(*editor),
                 (QStringList{"bericht 1.pdf (3 KB)", "tabelle.csv (1 KB)", "notiz.txt (1 KB)"}));
        // The third file comes before the second because it was named first in the dialog: the
        // order of choosing counts, not that of the names or of their creation.
        QCOMPARE(editor->GetMailContentInfo().Attachments,
                 std::optional<std::string>((first + u';' + third + u';' + second).toStdString()));
    }

    void removeEntries() {
        Files folder;
        Calls calls;
        const auto editor = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        QListWidget* list = List(*editor);
        Drop(list->viewport(),
             {QUrl::fromLocalFile(folder.Write("a.pdf")), QUrl::fromLocalFile(folder.Write("b.pdf")),
              QUrl::fromLocalFile(folder.Write("c.pdf")), QUrl::fromLocalFile(folder.Write("d.pdf"))});
        QCOMPARE(list->count(), 4);
        auto* del = Find<QPushButton>(*editor, "btnDelAttachment");

        // Nothing selected: "-" and the keys remove nothing.
        list->clearSelection();
        QTest::mouseClick(del, Qt::LeftButton);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->count(), 4);

        // Row 1 is b.pdf. After it has gone, row 0 is a.pdf for the Delete key, and of the
        // remaining c.pdf and d.pdf row 1 is d.pdf for Backspace, which leaves c.pdf.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QTest::mouseClick(del, Qt::LeftButton);
        QCOMPARE(Shown(*editor), (QStringList{"a.pdf (1 KB)", "c.pdf (1 KB)", "d.pdf (1 KB)"}));
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Delete);
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(Shown(*editor), QStringList{"c.pdf (1 KB)"});
        // Another key only moves about.
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_X);
        QCOMPARE(list->count(), 1);

        // Removing the only entry: no Attachments, and the host gets none after "Später senden".
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->count(), 0);
        QCOMPARE(editor->GetMailContentInfo().Attachments, std::optional<std::string>());
        QTest::mouseClick(Find<QPushButton>(*editor, "btnSpaeterSenden"), Qt::LeftButton);
        // The size is checked before front(), which must not be called on an empty container.
        QCOMPARE(calls.handedOn.size(), std::size_t{1});
        QCOMPARE(calls.handedOn.front().Attachments, std::optional<std::string>());
    }

    void droppedFiles() {
        Files folder;
        Calls calls;
        const auto editor = MakeEditor(calls);
        // The window is never shown here: the events go straight to the viewport and need no
        // visible list.
        QListWidget* list = List(*editor);
        const QString semicolon = folder.Write("x;y.pdf", 2048);
        const QString plain = folder.Write("a.pdf", 0);
        QDir(folder.Path()).mkdir("sub");
        // Of six addresses two become entries: the folder, the missing file and the web address
        // are passed over, and so is the first file when it comes again at the end. The rest of
        // the drop is still taken.
        Drop(list->viewport(), {QUrl::fromLocalFile(semicolon), QUrl::fromLocalFile(folder.Path() + "/sub"),
                                QUrl::fromLocalFile(folder.Path() + "/missing.pdf"),
                                QUrl(QStringLiteral("https://example.org/a.pdf")), QUrl::fromLocalFile(plain),
                                QUrl::fromLocalFile(semicolon)});
        QCOMPARE(Shown(*editor), (QStringList{"x;y.pdf (2 KB)", "a.pdf (0 KB)"}));
        // A path with ';' goes out as it is, in list order.
        QCOMPARE(editor->GetMailContentInfo().Attachments,
                 std::optional<std::string>((semicolon + ";" + plain).toStdString()));
        // Not a file list: refused.
        QMimeData text;
        // Text that looks like a file name is still no list of addresses, so the enter event
        // already has to be refused.
        text.setText(QStringLiteral("a.pdf"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
    }

    void vanishedFileShowsTheFailureBox() {
        Files folder;
        const QString file = folder.Write("weg.pdf");
        Content content;
        content.AttachmentsPath = folder.Path().toStdString();
        content.Attachments = "weg.pdf";
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, content);
        // A second editor in the same process, to show later that the box blocks its own window
        // and no other.
        const auto other = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        QVERIFY(ShowAndExpose(*other));
        // Removed only after the editor has taken it in, so the entry exists and its file does
        // not.
        QVERIFY(QFile::remove(file));

        // Nothing selected: nothing happens.
        QListWidget* list = List(*editor);
        list->clearSelection();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(list->viewport()->width() - 5, 60));
        QVERIFY(FailureBoxes(*editor).isEmpty());

        DoubleClickRow(list, 0);
        // Polled, since the box need not be there yet when the double click returns.
        QTRY_COMPARE(FailureBoxes(*editor).size(), 1);
        QMessageBox* box = FailureBoxes(*editor).front();
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QVERIFY(box->text().contains(QStringLiteral("Die Datei wurde nicht gefunden: ") + file));
        // The full failure description: kind, message, where it arose.
        QCOMPARE(box->text().split('\n').size(), 3);
        QVERIFY(box->text().startsWith(QStringLiteral("FileOpenException\n")));
        QVERIFY(box->text().split('\n').at(2).startsWith(QStringLiteral("bei ")));

        // The other editor window stays usable meanwhile.
        ClickThroughWindow(*other, Find<QWidget>(*other, "btnAn"));
        // One handle recorded means that the click got through to the other window; a box modal to
        // the whole application would have kept it away.
        QCOMPARE(calls.searchHandles.size(), std::size_t{1});

        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(FailureBoxes(*editor).isEmpty());
        // The failed opening leaves the entry in the list, still with the size it had when it was
        // added.
        QCOMPARE(Shown(*editor), QStringList{"weg.pdf (1 KB)"});
    }

    void openWithTheDesktopProgram_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");  // empty: opened
        QTest::newRow("opened") << "brief 1; teil.pdf"
                                << "";
        QTest::newRow("file not found") << "exit2.pdf"
                                        << "Die Datei wurde nicht gefunden: ";
        QTest::newRow("no program") << "exit3.pdf"
                                    << "Für diesen Dateityp ist kein Programm zum Öffnen eingerichtet: ";
        QTest::newRow("program failed") << "exit4.pdf"
                                        << "Das Programm zum Öffnen der Datei meldet einen Fehler: ";
    }

    void openWithTheDesktopProgram() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Set up before anything is opened; its destructor restores PATH on the early return below
        // as well.
        FakeXdgOpen xdgOpen;
        Files folder;
        const QString file = folder.Write(name);
        Content content;
        content.AttachmentsPath = folder.Path().toStdString();
        // A name with ';' cannot come from the host's list: it is dropped instead.
        content.Attachments =
            name.contains(';') ? std::nullopt : std::optional<std::string>(name.toStdString());
        Calls calls;
        const auto editor = MakeEditor(calls, std::nullopt, content);
        if (name.contains(';')) Drop(List(*editor)->viewport(), {QUrl::fromLocalFile(file)});
        QVERIFY(ShowAndExpose(*editor));
        QCOMPARE(List(*editor)->count(), 1);

        // Opening works in a read-only list too; the path is one argument, as it is.
        DoubleClickRow(List(*editor), 0);
        // The script writes one line per argument, so equality with the whole path shows that it
        // was neither split nor quoted.
        QTRY_COMPARE(xdgOpen.CalledWith(), file);
        // The row for a successful opening ends here, as there is no box to wait for.
        if (message.isEmpty()) return;
        QTRY_COMPARE(FailureBoxes(*editor).size(), 1);
        QMessageBox* box = FailureBoxes(*editor).front();
        // value(1) is the message line of the box, and gives an empty string rather than failing
        // if there is no second line.
        QCOMPARE(box->text().split('\n').value(1), message + file);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        box->close();
    }

    void aDoubleClickBesideTheEntriesOpensTheSelectedOne() {
        FakeXdgOpen xdgOpen;
        Files folder;
        const QString first = folder.Write("a.pdf");
        const QString second = folder.Write("b.pdf");
        Calls calls;
        const auto editor = MakeEditor(calls);
        Drop(List(*editor)->viewport(), {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        QVERIFY(ShowAndExpose(*editor));
        QListWidget* list = List(*editor);
        QCOMPARE(list->count(), 2);
        // The user selects the second entry, then double-clicks the empty part below the entries.
        // Through the window, as the window system delivers the presses.
        const QPoint row =
            list->viewport()->mapTo(editor.get(), list->visualItemRect(list->item(1)).center());
        // Sent to the window and not to the viewport, so the position has to be in the editor's
        // coordinates, which is what mapTo gives.
        QTest::mouseClick(editor->windowHandle(), Qt::LeftButton, {}, row);
        QTRY_COMPARE(list->currentRow(), 1);
        const QPoint empty(list->viewport()->width() / 2, list->viewport()->height() - 4);
        // Makes sure that the point really lies below the entries, or the test would only open the
        // row it hits.
        QVERIFY(!list->indexAt(empty).isValid());
        // Two presses within the interval could be taken together as a double click, so the pause
        // keeps the selecting click apart from the next one.
        QTest::qWait(QApplication::doubleClickInterval() + 50);  // the click before is no part of it
        QTest::mouseDClick(editor->windowHandle(), Qt::LeftButton, {},
                           list->viewport()->mapTo(editor.get(), empty));
        // The second file is expected, so the editor goes by the selection and not by the first
        // row or by what lies under the pointer.
        QTRY_COMPARE(xdgOpen.CalledWith(), second);
        // The double click on the empty part must not have cleared the selection.
        QCOMPARE(list->selectedItems().size(), 1);
    }

    void noOpenerAtAll() {
        // Comes before the editor, so PATH is already empty of programs when the double click
        // looks for one.
        NoOpener none;
        Files folder;
        const QString file = folder.Write("a.pdf");
        Calls calls;
        const auto editor = MakeEditor(calls);
        Drop(List(*editor)->viewport(), {QUrl::fromLocalFile(file)});
        QVERIFY(ShowAndExpose(*editor));
        DoubleClickRow(List(*editor), 0);
        QTRY_COMPARE(FailureBoxes(*editor).size(), 1);
        // Only the path is looked for here; the wording of the message is left open.
        QVERIFY(FailureBoxes(*editor).front()->text().contains(file));
        FailureBoxes(*editor).front()->close();
    }
};

namespace SkribolTest {
// The class is defined in this source file, so the caller gets it as a plain QObject, which is
// enough for QTest to find and run its slots. Ownership goes to the caller.
std::unique_ptr<QObject> MakeAttachmentListTest() {
    return std::make_unique<AttachmentListTest>();
}
}  // namespace SkribolTest

#include "AttachmentListTest.moc"
