/*
 * Checks spelling in the mail body box, partly through a shown window with typed keys and real
 * menu clicks, partly by calling SpellCheck and PreferredDictionary directly. In the window tests,
 * text typed into a BodyWindow gets its marks from the event loop, so results are polled with
 * QTRY_ macros. A menu handler has to be registered before the right click that opens the menu.
 * The tests share data_ and the process environment, which init resets so that no word list or
 * dictionary path carries over from one test to the next.
 */
#include "BodyWindow.h"
#include "QuietSuite.h"
#include "SpellingHelpers.h"
#include "TestSuites.h"

#include <rtfeditor/SpellCheck.h>
#include <rtfeditor/SpellDictionaries.h>

#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::Literals::StringLiterals;

// Spelling as the user meets it: words typed key by key, the underline painted, the context menu clicked.
class SpellingTest : public QuietSuite {
    Q_OBJECT

    QTemporaryDir data_;

  private slots:
    // Qt Test calls this before every test function and again before every data row, so the FIFO
    // and the folder row both start from nothing.
    void init() {
        // Every test starts with an empty word list of its own.
        QVERIFY(data_.isValid());
        // Removes the temporary folder itself, not just its contents, hence the mkpath to the same
        // path that follows.
        QDir(data_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(data_.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
        // The environment belongs to the whole process: the folder that
        // withoutDictionaryThereIsNoCheck sets here would otherwise still apply to the tests after
        // it.
        qunsetenv("DICPATH");
    }

    void misspeltWordsAreUnderlinedInTheViewOnly() {
        BodyWindow w;
        QVERIFY(w.Show());
        w.Type(u"Das ist ein Fehlr im Text."_s);
        QTextEdit* area = w.box->TextArea();
        // The marks may arrive after typing has returned, so this keeps the event loop running
        // until they match or the time-out ends the test.
        QTRY_COMPARE(Marked(area), QStringList{u"Fehlr"_s});
        // Painted: red pixels under the word, none under the correct ones.
        QVERIFY(RedPixelsUnder(area, 12, 5) > 5);
        // Position 0, length 3 is "Das"; the misspelt word above starts at 12, after "Das ist ein
        // ", and is 5 long.
        QCOMPARE(RedPixelsUnder(area, 0, 3), 0);

        // Nothing of the mark leaves the view.
        QCOMPARE(w.box->GetPlainText(), u"Das ist ein Fehlr im Text."_s);
        const QString html = w.box->GetHTML();
        QVERIFY2(
            !html.contains(u"underline"_s) && !html.contains(u"wave"_s) && !html.contains(u"decoration"_s),
            qPrintable(html));
        // Comparing with a box that has no dictionary also catches traces of the check that the
        // three searched words would miss.
        QCOMPARE(html, BodyWithoutSpelling(u"Das ist ein Fehlr im Text."_s));
    }

    void aSuggestionReplacesTheWord() {
        BodyWindow w;
        QVERIFY(w.Show());
        w.Type(u"Ein Fehlr hier"_s);
        QTextEdit* area = w.box->TextArea();
        QTRY_COMPARE(Marked(area), QStringList{u"Fehlr"_s});
        QStringList shown;
        // The handler runs while the menu is open and has to close it, here by clicking an entry.
        // shown is read right after the right click without waiting, so the handler must have run
        // by then.
        OnContextMenu([&](QMenu* menu) {
            shown = Texts(menu);
            ClickEntry(menu, u"Fehler"_s);
        });
        // "Fehlr" covers positions 4 to 8, so 6 falls inside the word.
        RightClickAt(area, 6);
        // At most five suggestions, then the word's own entries, the language and the switch, then Qt's.
        const qsizetype add = shown.indexOf(u"Zum Wörterbuch hinzufügen"_s);
        // The suggestions come first, so the index of the add entry equals their number: 5 means
        // entries 0 to 4 are suggestions, and -1, for a missing entry, fails as well.
        QVERIFY2(add >= 1 && add <= 5, qPrintable(shown.join(u'|')));
        QVERIFY(shown.mid(0, add).contains(u"Fehler"_s));
        QCOMPARE(shown.value(add + 1), u"Ignorieren"_s);
        QVERIFY(shown.contains(u"Sprache"_s));
        QVERIFY(shown.contains(u"Rechtschreibung prüfen"_s));
        QCOMPARE(w.box->GetPlainText(), u"Ein Fehler hier"_s);
        QTRY_VERIFY(Marked(area).isEmpty());
    }

    void ignoredInThisMailOnly() {
        BodyWindow w;
        QVERIFY(w.Show());
        w.Type(u"Grüßle Grüßle"_s);
        QTextEdit* area = w.box->TextArea();
        QTRY_COMPARE(Marked(area), (QStringList{u"Grüßle"_s, u"Grüßle"_s}));
        OnContextMenu([](QMenu* menu) { ClickEntry(menu, u"Ignorieren"_s); });
        // Position 2 lies in the first of the two words, yet both marks have to go: ignoring
        // applies to the word, not to the place clicked.
        RightClickAt(area, 2);
        QTRY_VERIFY(Marked(area).isEmpty());

        // Another mail still marks it, and nothing was written for it.
        BodyWindow other;
        QVERIFY(other.Show());
        other.Type(u"Grüßle"_s);
        QTRY_COMPARE(Marked(other.box->TextArea()), QStringList{u"Grüßle"_s});
        QVERIFY(!QFile::exists(RTFEditor::SpellCheck::PersonalWordListPath()));
    }

    void addedWordsLastInTheUsersOwnList() {
        {
            // This scope ends the first mail before the list is inspected, so the later mail can
            // know the word only from what was kept outside that window.
            BodyWindow w;
            QVERIFY(w.Show());
            w.Type(u"Skribolwort"_s);
            QTRY_COMPARE(Marked(w.box->TextArea()), QStringList{u"Skribolwort"_s});
            OnContextMenu([](QMenu* menu) { ClickEntry(menu, u"Zum Wörterbuch hinzufügen"_s); });
            RightClickAt(w.box->TextArea(), 3);
            QTRY_VERIFY(Marked(w.box->TextArea()).isEmpty());
        }
        const QString list = data_.filePath(u"skribol/woerterbuch.txt"_s);
        QCOMPARE(RTFEditor::SpellCheck::PersonalWordListPath(), list);
        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), "Skribolwort\n"_ba);
        // The new folder must not be writable by group or others; a folder that is would be
        // refused on the next use, as the tests below show.
        QCOMPARE(
            QFileInfo(data_.filePath(u"skribol"_s)).permissions() & (QFile::WriteGroup | QFile::WriteOther),
            QFileDevice::Permissions());

        BodyWindow next;  // a later mail
        QVERIFY(next.Show());
        // The misspelt second word proves that the check has run in this mail. Without it, an
        // unmarked "Skribolwort" could simply mean that no marks had been set yet.
        next.Type(u"Skribolwort Fehlr"_s);
        QTRY_COMPARE(Marked(next.box->TextArea()), QStringList{u"Fehlr"_s});
    }

    void aPlantedLinkIsNeverFollowed() {
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"fremd.txt"_s);
        {
            QFile victim(target);
            QVERIFY(victim.open(QIODevice::WriteOnly));
            victim.write("unverändert\n");
        }
        QVERIFY(QDir().mkpath(data_.filePath(u"skribol"_s)));
        // Mode 0700 is one the word list accepts, which leaves the link as the sole reason for a
        // refusal.
        QVERIFY(QFile::setPermissions(data_.filePath(u"skribol"_s),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(target, RTFEditor::SpellCheck::PersonalWordListPath()));

        RTFEditor::SpellCheck check;
        check.AddToDictionary(u"Skribolwort"_s);
        // Accepted in this session, but the file behind the link is untouched.
        QVERIFY(check.IsCorrect(u"Skribolwort"_s));
        QFile victim(target);
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), "unverändert\n"_ba);

        // A folder that others may write is refused too.
        QVERIFY(QFile::remove(RTFEditor::SpellCheck::PersonalWordListPath()));
        QVERIFY(QFile::setPermissions(data_.filePath(u"skribol"_s), QFile::ReadOwner | QFile::WriteOwner |
                                                                        QFile::ExeOwner | QFile::WriteOther |
                                                                        QFile::ExeOther));
        check.AddToDictionary(u"Zweitwort"_s);
        QVERIFY(!QFile::exists(RTFEditor::SpellCheck::PersonalWordListPath()));
    }

    void theListIsReadUpTo4MiBFromOurOwnFolderAndAddedToAtItsEnd() {
        const QString folder = data_.filePath(u"skribol"_s);
        const QString list = RTFEditor::SpellCheck::PersonalWordListPath();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The last word within the bound ends at its last byte, the next one lies past it.
        QByteArray before = "Vorherqxwort\n";
        // The bound is 4194304 bytes. The first word and its newline take 13, the spaces 4194281
        // and "Randqxwort" 10, which adds up exactly; its newline is already the first byte past
        // the bound.
        before += QByteArray(4 * 1024 * 1024 - before.size() - 10, ' ') + "Randqxwort\nJenseitsqxwort\n";
        {
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(before), before.size());
        }
        {
            RTFEditor::SpellCheck check;
            QVERIFY(check.IsCorrect(u"Vorherqxwort"_s));
            QVERIFY(check.IsCorrect(u"Randqxwort"_s));
            QVERIFY(!check.IsCorrect(u"Jenseitsqxwort"_s));
            // The new word lands beyond the part that is read. The comparison below shows that
            // adding appends to the file and neither cuts it at the bound nor rewrites it.
            check.AddToDictionary(u"Neuqxwort"_s);
        }
        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before + "Neuqxwort\n");
        file.close();

        // A folder that others may write is not read either.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::WriteGroup | QFile::ExeGroup));
        // A new object has to read the list afresh. The same word was accepted from the same file
        // before, so the folder's mode, now 0730, makes the difference.
        const RTFEditor::SpellCheck refused;
        QVERIFY(!refused.IsCorrect(u"Vorherqxwort"_s));
    }

    void singleLettersAndWordsWithDigitsAreNotChecked() {
        BodyWindow w;
        QVERIFY(w.Show());
        // Five of these words contain "Fehlr", but the three with a digit before, inside or after
        // it are skipped whole, as is "k9". The two plain ones remain and also prove that the
        // check ran.
        w.Type(u"q ж ß é ø ŋ Fehlr x Fehlr2 3Fehlr Fe4hlr k9 Fehlr"_s);
        QTRY_COMPARE(Marked(w.box->TextArea()), (QStringList{u"Fehlr"_s, u"Fehlr"_s}));
    }

    void aListThatIsNoRegularFileIsLeftAloneWithoutWaiting_data() {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("a FIFO") << true;
        QTest::newRow("a folder") << false;
    }

    void aListThatIsNoRegularFileIsLeftAloneWithoutWaiting() {
        QFETCH(bool, fifo);
        const QString folder = data_.filePath(u"skribol"_s);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray list = QFile::encodeName(RTFEditor::SpellCheck::PersonalWordListPath());
        // Puts a FIFO or a folder where the list file belongs, depending on the row.
        QVERIFY(fifo ? mkfifo(list.constData(), 0600) == 0 : QDir().mkdir(QString::fromUtf8(list)));

        // Should the open wait for the FIFO's other end, this end comes after a generous deadline and the
        // test fails instead of hanging.
        std::atomic<bool> done = false;
        std::atomic<bool> waited = false;
        // Polls every 20 ms, for about 20 seconds at most, and stops early once done is set. A
        // folder cannot block an open, so that row needs no release.
        std::thread unblock([&] {
            for (int i = 0; i < 1000 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (done || !fifo) return;
            waited = true;
            // Opening the write end releases a reader stuck in open, and opening the read end
            // releases a stuck writer. O_NONBLOCK keeps this thread from getting stuck itself;
            // without a reader the first open fails and is skipped.
            for (const int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
                const int end = open(list.constData(), flags);
                if (end >= 0) close(end);
            }
        });
        {
            RTFEditor::SpellCheck check;
            check.AddToDictionary(u"Skribolwort"_s);
            // Without the list on disk, yet for this mail.
            QVERIFY(check.IsCorrect(u"Skribolwort"_s));
        }
        done = true;
        unblock.join();
        QVERIFY2(!waited, "the word list's FIFO held the program");
        QFileInfo info(QString::fromUtf8(list));
        // The entry must still be what the test put there, not replaced by a regular file.
        QVERIFY(fifo ? !info.isFile() && info.exists() : info.isDir());
        if (fifo) QVERIFY(QFile::remove(QString::fromUtf8(list)));
    }

    void theLanguageCanBeSwitched() {
        BodyWindow w;
        QVERIFY(w.Show());
        w.Type(u"Haus house"_s);
        QTextEdit* area = w.box->TextArea();
        // The tests run without a locale of their own: German.
        QTRY_COMPARE(Marked(area), QStringList{u"house"_s});
        QStringList languages;
        OnContextMenu([&](QMenu* menu) {
            QMenu* submenu = Submenu(menu, u"Sprache"_s);
            QVERIFY(submenu != nullptr);
            languages = Texts(submenu);
            ClickSubmenuEntry(menu, u"Sprache"_s, u"Englisch (USA)"_s);
        });
        // Position 1 is in "Haus", which is correct in German, so the language menu has to be
        // offered on words without a mark too.
        RightClickAt(area, 1);
        QVERIFY2(languages.contains(u"Deutsch (Deutschland)"_s) && languages.contains(u"Englisch (USA)"_s),
                 qPrintable(languages.join(u'|')));
        // The marks swap: "house" loses its mark and "Haus" gets one, so text already typed is
        // checked again in the new language.
        QTRY_COMPARE(Marked(area), QStringList{u"Haus"_s});
    }

    void theCheckCanBeSwitchedOff() {
        BodyWindow w;
        QVERIFY(w.Show());
        w.Type(u"Fehlr"_s);
        QTextEdit* area = w.box->TextArea();
        QTRY_COMPARE(Marked(area), QStringList{u"Fehlr"_s});
        OnContextMenu([](QMenu* menu) { ClickEntry(menu, u"Rechtschreibung prüfen"_s); });
        RightClickAt(area, 2);
        QTRY_VERIFY(Marked(area).isEmpty());
        w.Type(u" Fehlr"_s);
        // The absence of a mark cannot be polled for, since it holds from the start; the event
        // loop gets 20 ms in which a wrong mark could appear.
        QTest::qWait(20);
        QVERIFY(Marked(area).isEmpty());
        // Starts as true so that the test fails if the handler does not run.
        bool wasChecked = true;
        OnContextMenu([&](QMenu* menu) {
            wasChecked = Entry(menu, u"Rechtschreibung prüfen"_s)->isChecked();
            ClickEntry(menu, u"Rechtschreibung prüfen"_s);
        });
        RightClickAt(area, 2);
        QVERIFY(!wasChecked);
        // The second word was typed while the check was off, so switching it on has to go over
        // existing text.
        QTRY_COMPARE(Marked(area), (QStringList{u"Fehlr"_s, u"Fehlr"_s}));
    }

    void withoutDictionaryThereIsNoCheck() {
        QTemporaryDir none;
        // Set before the window is created, so the box already starts with an empty dictionary
        // folder.
        qputenv("DICPATH", QFile::encodeName(none.path()));
        BodyWindow w;
        QVERIFY(w.Show());
        w.Type(u"Fehlr"_s);
        QTest::qWait(20);
        QVERIFY(Marked(w.box->TextArea()).isEmpty());
        QStringList shown;
        OnContextMenu([&](QMenu* menu) {
            shown = Texts(menu);
            menu->close();
        });
        RightClickAt(w.box->TextArea(), 2);
        // Proves that the menu opened at all; otherwise the missing entries below would mean
        // nothing.
        QVERIFY(!shown.isEmpty());
        QVERIFY2(!shown.contains(u"Sprache"_s) && !shown.contains(u"Rechtschreibung prüfen"_s),
                 qPrintable(shown.join(u'|')));
    }

    void theLocaleChoosesTheDictionary_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("chosen");
        const QStringList both{u"de_DE"_s, u"en_US"_s};
        QTest::newRow("German") << both << u"de_DE"_s << u"de_DE"_s;
        QTest::newRow("American") << both << u"en_US"_s << u"en_US"_s;
        QTest::newRow("British: the same language") << both << u"en_GB"_s << u"en_US"_s;
        QTest::newRow("Austrian: the same language") << both << u"de_AT"_s << u"de_DE"_s;
        QTest::newRow("French, not installed: German") << both << u"fr_FR"_s << u"de_DE"_s;
        QTest::newRow("no locale: German") << both << u"C"_s << u"de_DE"_s;
        // An empty result means no dictionary. The fallback for a foreign locale is German alone:
        // English is not taken for French even when nothing else is installed.
        QTest::newRow("only English, French locale") << QStringList{u"en_US"_s} << u"fr_FR"_s << u""_s;
        QTest::newRow("none") << QStringList{} << u"de_DE"_s << u""_s;
    }

    void theLocaleChoosesTheDictionary() {
        QFETCH(QStringList, installed);
        QFETCH(QString, locale);
        QFETCH(QString, chosen);
        QList<RTFEditor::SpellDictionary> dictionaries;
        // Only the code is filled in, so the choice has to depend on it and not on the other two
        // fields.
        for (const QString& code : installed) dictionaries.push_back({code, {}, {}});
        QCOMPARE(RTFEditor::PreferredDictionary(dictionaries, QLocale(locale)), chosen);
    }

    void aLargeBodyIsCheckedWhereItIsShown() {
        // 5 MB of misspelt lines: only those on screen get checked, and a key typed at the end checks its
        // own line.
        QString text;
        // A line has 61 characters with its newline, so the loop stops after 85949 lines, far
        // above the 50000 blocks asked for below.
        const QString line = u"Fehlr und noch ein Fehlr in diser Zeile, die lang genug ist.\n"_s;
        while (text.size() < 5 * 1024 * 1024) text += line;
        BodyWindow w;
        w.box->SetText(text);
        QVERIFY(w.Show());
        QTextEdit* area = w.box->TextArea();
        // Typing has to wait until the box has left its read-only state.
        QTRY_VERIFY(!area->isReadOnly());
        QTRY_VERIFY(MarkedBlocks(area) > 3);
        // Counts blocks, not words: a line with three misspelt words adds one. This is the measure
        // for one screenful, used again after the jump to the end.
        const int shown = MarkedBlocks(area);
        QVERIFY2(shown < 100, qPrintable(QString::number(shown)));
        QVERIFY(area->document()->blockCount() > 50000);

        QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
        w.Type(u"Endee Fehlr"_s);
        const QTextBlock last = area->document()->lastBlock();
        // "Endee" and "Fehlr" are both misspelt, giving two format ranges in the last block's
        // layout.
        QTRY_COMPARE(last.layout()->formats().size(), 2);
        // The jump shows a second screenful, which may add about as many marked blocks as the
        // first, plus a little slack: with 30 at first, fewer than 65 are allowed.
        QVERIFY2(MarkedBlocks(area) < 2 * shown + 5, qPrintable(QString::number(MarkedBlocks(area))));
        QVERIFY(w.box->GetPlainText().endsWith(u"\r\nEndee Fehlr"_s));
    }
};

// TestMain calls this when the suite is to run and owns the result until qExec returns, so the
// temporary folder in data_ lasts for all tests of the suite and is removed with it.
std::unique_ptr<QObject> MakeSpellingTest() {
    return std::make_unique<SpellingTest>();
}

#include "SpellingTest.moc"
