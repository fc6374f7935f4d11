#include <varnok/varnok.h>

#include "boundary/NativeBoundary.h"
#include "exports/ExportTrace.h"
#include "records/Globals.h"
#include "records/SendMail.h"

namespace {

// Both exports, with the send record of either form.
template <typename SendRecord>
VARNOK_BOOL SendMailFrom(const SendRecord* pMailServerSettingsOut,
                         const VarnokMailContentInfo* pMailContentInfo, char** ErrMsg) {
    try {
        const auto server = Varnok::Boundary::ReadRecord(pMailServerSettingsOut);
        const auto content = Varnok::Boundary::ReadRecord(pMailContentInfo);
        std::string error;
        const bool sent =
            Varnok::SendMail::DoSendMail(server, content, error, Varnok::Globals::ServerTimeoutSendDefault);
        Varnok::Exports::TraceResult(Varnok::Exports::BoolForTrace(sent), !sent, error, __LINE__, __FILE__,
                                     "SendMail");
        Varnok::Boundary::HandOutText(error, ErrMsg);
        return Varnok::Boundary::ToHostBool(sent);
    } catch (...) {
        const std::string error = "SendMail: unerwarteter Fehler";
        Varnok::Exports::TraceResult(Varnok::Exports::BoolForTrace(false), true, error, __LINE__, __FILE__,
                                     "SendMail");
        Varnok::Boundary::HandOutText(error, ErrMsg);
        return Varnok::Boundary::ToHostBool(false);
    }
}

}  // namespace

extern "C" VARNOK_API VARNOK_BOOL VARNOK_CALL
SendMail(const VarnokMailServerParamsSend* pMailServerSettingsOut,
         const VarnokMailContentInfo* pMailContentInfo, char** ErrMsg) {
    return SendMailFrom(pMailServerSettingsOut, pMailContentInfo, ErrMsg);
}

extern "C" VARNOK_API VARNOK_BOOL VARNOK_CALL
SendMailEx(const VarnokMailServerParamsSendEx* pMailServerSettingsOut,
           const VarnokMailContentInfo* pMailContentInfo, char** ErrMsg) {
    return SendMailFrom(pMailServerSettingsOut, pMailContentInfo, ErrMsg);
}
