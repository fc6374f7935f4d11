// The caption and the five button settings.
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QTest>

#include "EditorFixture.h"
#include "TestClasses.h"
#include "window/SingleLineTextBox.h"

using namespace SkribolTest;

namespace {

// A control without an effect, or with an effect of another kind, counts as fully opaque. The cast
// accepts a null effect.
qreal Opacity(const QWidget* control) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(control->graphicsEffect());
    return effect != nullptr ? effect->opacity() : 1.0;
}

}  // namespace

class EditorSettingsTest : public QObject {
    Q_OBJECT

  private slots:
    void caption_data() {
        // A QString alone cannot tell a missing title from an empty one, so this column decides
        // whether an optional with a value is passed. Both cases must end in the default caption.
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("caption");
        QTest::newRow("absent") << false << QString() << "Email Versand";
        QTest::newRow("empty") << true << QString() << "Email Versand";
        QTest::newRow("given") << true << "Rechnung 4711 an Müller"
                               << "Rechnung 4711 an Müller";
        // A single space is not empty and must be kept, so trimming the title before the test for
        // emptiness would fail here.
        QTest::newRow("blank") << true << " "
                               << " ";
    }

    void caption() {
        QFETCH(bool, present);
        QFETCH(QString, title);
        QFETCH(QString, caption);
        Calls calls;
        const auto editor =
            MakeEditor(calls, std::nullopt, std::nullopt, {},
                       present ? std::optional<std::string>(title.toStdString()) : std::nullopt);
        QCOMPARE(editor->windowTitle(), caption);
        // Built, not shown: the controller shows it.
        QVERIFY(!editor->isVisible());
        // Building alone leaves the window without a handle to report, which reads as 0.
        QCOMPARE(editor->Hwnd(), std::uintptr_t{0});
    }

    void settings_data() {
        // Tells a missing record from one that merely holds default values. The other five columns
        // are both the input and the expected result.
        QTest::addColumn<bool>("hasRecord");
        QTest::addColumn<bool>("to");
        QTest::addColumn<bool>("cc");
        QTest::addColumn<bool>("bcc");
        QTest::addColumn<bool>("later");
        QTest::addColumn<bool>("alle");
        // Without a record, everything stays usable and shown.
        QTest::newRow("no record") << false << true << true << true << true << true;
        // Read from a default-constructed record, so this row checks that the window obeys the
        // defaults whatever they are and need not change when they do.
        const Settings defaults;
        QTest::newRow("defaults") << true << defaults.BtnToActive << defaults.BtnCCActive
                                  << defaults.BtnBCCActive << defaults.BtnSendLaterVisible
                                  << defaults.BtnAlleAbbrechenVisible;
        QTest::newRow("all false") << true << false << false << false << false << false;
        QTest::newRow("all true") << true << true << true << true << true << true;
        // The mixed rows catch swapped settings: if To and CC were exchanged, both uniform rows
        // would still pass, but this one would fail.
        QTest::newRow("only To off") << true << false << true << true << true << false;
        QTest::newRow("only BCC off, later hidden") << true << true << true << false << false << true;
    }

    void settings() {
        QFETCH(bool, hasRecord);
        QFETCH(bool, to);
        QFETCH(bool, cc);
        QFETCH(bool, bcc);
        QFETCH(bool, later);
        QFETCH(bool, alle);
        std::optional<Settings> settings;
        // Filled by position, so the order must match the fields: To, CC, BCC, send later, cancel
        // all.
        if (hasRecord) settings = Settings{to, cc, bcc, later, alle};
        Content content;
        content.To = "an@example.org";
        content.CC = "cc@example.org";
        content.BCC = "bcc@example.org";
        Calls calls;
        // Differs from the loaded addresses, so a search result that lands in a box can be told
        // from what was there before.
        calls.searchResult = "neu@example.org";
        const auto editor = MakeEditor(calls, settings, content);
        QVERIFY(ShowAndExpose(*editor));

        // Each row has its own address, which makes a text loaded into the wrong box visible.
        const std::array<std::tuple<const char*, const char*, bool, const char*>, 3> rows{
            {{"btnAn", "txtAn", to, "an@example.org"},
             {"btnCC", "txtCC", cc, "cc@example.org"},
             {"btnBCC", "txtBcc", bcc, "bcc@example.org"}}};
        for (const auto& [buttonName, boxName, active, loaded] : rows) {
            auto* button = Find<QPushButton>(*editor, buttonName);
            auto* box = Find<Skribol::SingleLineTextBox>(*editor, boxName);
            QVERIFY(button != nullptr && box != nullptr);
            QCOMPARE(button->isEnabled(), active);
            // QCOMPARE compares floating-point values with a tolerance, so 0.3 need not match to
            // the last bit.
            QCOMPARE(Opacity(button), active ? 1.0 : 0.3);
            QCOMPARE(box->isEnabled(), active);
            // A disabled box keeps full opacity and still shows what was loaded.
            QCOMPARE(Opacity(box), 1.0);
            QCOMPARE(box->Text(), QString::fromUtf8(loaded));

            // A disabled button cannot be pressed, a disabled box takes no typing.
            const std::size_t searches = calls.searchHandles.size();
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(calls.searchHandles.size(), searches + (active ? 1 : 0));
            // Puts the loaded address back, because the click may have replaced it with the search
            // result and the comparison below would then prove nothing about typing.
            box->SetText(QString::fromUtf8(loaded));
            QTest::keyClicks(box, QStringLiteral("x"));
            // Only a change of the text is tested, not where the x landed: an active box must
            // differ from the loaded address, a disabled one must still equal it.
            QCOMPARE(box->Text() == QString::fromUtf8(loaded), !active);
        }
        QCOMPARE(Find<QPushButton>(*editor, "btnSpaeterSenden")->isVisible(), later);
        QCOMPARE(Find<QPushButton>(*editor, "btnAlleAbbrechen")->isVisible(), alle);
        // These two have no setting and must be visible in every row, including the one where all
        // settings are false.
        QVERIFY(Find<QPushButton>(*editor, "btnSenden")->isVisible());
        QVERIFY(Find<QPushButton>(*editor, "btnAbbrechen")->isVisible());
    }
};

namespace SkribolTest {
// Gives the caller ownership of the test object without making its class known outside this
// source.
std::unique_ptr<QObject> MakeEditorSettingsTest() {
    return std::make_unique<EditorSettingsTest>();
}
}  // namespace SkribolTest

#include "EditorSettingsTest.moc"
