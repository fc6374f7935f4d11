/*
 * Puts a filter in front of the message handler in use when a suite starts, passes on what it does
 * not drop, and gives the old handler back when the suite ends.
 */
#include "QuietSuite.h"

#include <QtGlobal>

namespace {

QtMessageHandler testLogHandler = nullptr;

void DropPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        message == QLatin1String("This plugin does not support propagateSizeHints()")) {
        return;
    }
    if (testLogHandler != nullptr) testLogHandler(type, context, message);
}

}  // namespace

void QuietSuite::initTestCase() {
    testLogHandler = qInstallMessageHandler(DropPlatformNotices);
}

void QuietSuite::cleanupTestCase() {
    qInstallMessageHandler(testLogHandler);
    testLogHandler = nullptr;
}
