#include "ui/QtMessages.h"

#include <string>

#include <QString>
#include <QtGlobal>

#include <tolvtrace/TolvTrace.h>

namespace Skribol::Ui {
namespace {

const char* KindName(QtMsgType type) {
    switch (type) {
        case QtDebugMsg: return "Debug";
        case QtInfoMsg: return "Info";
        case QtWarningMsg: return "Warnung";
        case QtCriticalMsg: return "Kritisch";
        case QtFatalMsg: return "Fatal";
    }
    return "Meldung";
}

void TraceQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    try {
        const std::string text = std::string("Qt ") + KindName(type) + ": " + message.toStdString();
        Tolv::TOLV_TRACE::WriteToDebugLog(text, context.line, context.file != nullptr ? context.file : "Qt",
                                          context.function != nullptr ? context.function : "");
    } catch (...) {
        // A message that cannot be traced is dropped.
    }
}

}  // namespace

void RouteQtMessagesToTrace(bool hostApplication) noexcept {
    // Qt answers its default handler for "none installed"; a second reset tells which pointer that is.
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    const QtMessageHandler standard = qInstallMessageHandler(nullptr);
    const bool hostHandler = hostApplication && previous != standard && previous != TraceQtMessage;
    qInstallMessageHandler(hostHandler ? previous : TraceQtMessage);
}

}  // namespace Skribol::Ui
