// The information and warning boxes have an empty caption on the screen, not the application's name. Runs
// on the xcb platform under Xvfb: the caption is what the X server holds for the window.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "EditorFixture.h"
#include "window/EmptyCaption.h"

using namespace SkribolTest;
using namespace Qt::Literals::StringLiterals;

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }  // NOLINT(cppcoreguidelines-no-malloc)
};

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// A text property of the window as the X server holds it.
QString Property(const QWidget& window, const char* name) {
    xcb_connection_t* connection = Connection();
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(qstrlen(name)), name),
        nullptr));
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()),
                                                atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr));
    if (!reply) return u"<none>"_s;
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

}  // namespace

class EmptyCaptionTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (Connection() == nullptr) QSKIP("needs the xcb platform (run under Xvfb)");
    }

    void aBoxWithoutCaptionShowsNone_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::newRow("later") << u""_s << int(QMessageBox::Information);
        QTest::newRow("search") << u""_s << int(QMessageBox::Warning);
        QTest::newRow("failure keeps its caption") << u"Fehler"_s << int(QMessageBox::Critical);
    }

    void aBoxWithoutCaptionShowsNone() {
        QFETCH(QString, caption);
        QFETCH(int, icon);
        Calls calls;
        const auto editor = MakeEditor(calls);
        QVERIFY(ShowAndExpose(*editor));
        QMessageBox box(static_cast<QMessageBox::Icon>(icon), caption, u"Email wird später verschickt"_s,
                        QMessageBox::Ok, editor.get());
        box.setWindowModality(Qt::WindowModal);
        Skribol::KeepCaptionEmpty(box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(Property(box, "_NET_WM_NAME"), caption);
        QCOMPARE(Property(box, "WM_NAME"), caption);
        // Qt's own, for comparison: it puts the application's name into an empty title.
        if (caption.isEmpty()) {
            QMessageBox plain(QMessageBox::Information, u""_s, u"x"_s, QMessageBox::Ok, editor.get());
            plain.show();
            QVERIFY(QTest::qWaitForWindowExposed(&plain));
            QVERIFY(!Property(plain, "_NET_WM_NAME").isEmpty());
        }
    }
};

namespace SkribolTest {
std::unique_ptr<QObject> MakeEmptyCaptionTest() {
    return std::make_unique<EmptyCaptionTest>();
}
}  // namespace SkribolTest

#include "EmptyCaptionTest.moc"
