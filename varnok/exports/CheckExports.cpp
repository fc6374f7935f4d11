/*
 * Lets a host test its receiving or sending mail settings and get back a yes or no with an error
 * text. Each call copies the host's record, runs the check with the default timeout, traces the
 * result, hands the text out through ErrMsg and returns the host's boolean. Both sending exports
 * share CheckSend and differ only in the record type they pass. An exception from the check does
 * not reach the C caller: it becomes false with a general text.
 */
#include <varnok/varnok.h>

#include "boundary/NativeBoundary.h"
#include "exports/ExportTrace.h"
#include "records/GetMail.h"
#include "records/Globals.h"
#include "records/SendMail.h"

extern "C" VARNOK_API VARNOK_BOOL VARNOK_CALL
CheckMailServerConnectionGet(const VarnokMailServerParamsGet* pMailServerSettingsIn, char** ErrMsg) {
    try {
        // The library's own copy: the port-777 rule changes it, never the host's record.
        auto server = Varnok::Boundary::ReadRecord(pMailServerSettingsIn);
        std::string error;
        const bool ok =
            Varnok::GetMail::CheckConnectGet(server, error, Varnok::Globals::ServerTimeoutGetDefault);
        // __LINE__ and __FILE__ are expanded here, so the trace points at this export and not at
        // TraceResult.
        Varnok::Exports::TraceResult(Varnok::Exports::BoolForTrace(ok), !ok, error, __LINE__, __FILE__,
                                     "CheckMailServerConnectionGet");
        // Runs on success as well, with whatever the check left in error.
        Varnok::Boundary::HandOutText(error, ErrMsg);
        return Varnok::Boundary::ToHostBool(ok);
    } catch (...) {
        const std::string error = "CheckConnectGet: unerwarteter Fehler";
        Varnok::Exports::TraceResult(Varnok::Exports::BoolForTrace(false), true, error, __LINE__, __FILE__,
                                     "CheckMailServerConnectionGet");
        Varnok::Boundary::HandOutText(error, ErrMsg);
        return Varnok::Boundary::ToHostBool(false);
    }
}

namespace {

// One body for both record layouts: the pointer's type selects how ReadRecord copies it. Both are
// traced as CheckMailServerConnectionSend, so the trace does not tell the Ex call apart.
template <typename SendRecord>
VARNOK_BOOL CheckSend(const SendRecord* pMailServerSettingsOut, char** ErrMsg) {
    try {
        const auto server = Varnok::Boundary::ReadRecord(pMailServerSettingsOut);
        std::string error;
        const bool ok =
            Varnok::SendMail::CheckConnectSend(server, error, Varnok::Globals::ServerTimeoutSendDefault);
        Varnok::Exports::TraceResult(Varnok::Exports::BoolForTrace(ok), !ok, error, __LINE__, __FILE__,
                                     "CheckMailServerConnectionSend");
        Varnok::Boundary::HandOutText(error, ErrMsg);
        return Varnok::Boundary::ToHostBool(ok);
    } catch (...) {
        const std::string error = "CheckConnectSend: unerwarteter Fehler";
        Varnok::Exports::TraceResult(Varnok::Exports::BoolForTrace(false), true, error, __LINE__, __FILE__,
                                     "CheckMailServerConnectionSend");
        Varnok::Boundary::HandOutText(error, ErrMsg);
        return Varnok::Boundary::ToHostBool(false);
    }
}

}  // namespace

extern "C" VARNOK_API VARNOK_BOOL VARNOK_CALL
CheckMailServerConnectionSend(const VarnokMailServerParamsSend* pMailServerSettingsOut, char** ErrMsg) {
    return CheckSend(pMailServerSettingsOut, ErrMsg);
}

extern "C" VARNOK_API VARNOK_BOOL VARNOK_CALL
CheckMailServerConnectionSendEx(const VarnokMailServerParamsSendEx* pMailServerSettingsOut, char** ErrMsg) {
    return CheckSend(pMailServerSettingsOut, ErrMsg);
}
