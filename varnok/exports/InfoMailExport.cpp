/*
 * Collects info mail subjects for a C host, forwarding the mails if asked to, and returns their
 * number or a negative value on failure. CollectWith carries both exports: it copies the host's
 * records and address, runs the collection, then hands out the subjects and the error text. The
 * result is settled only after the array has been handed out, as a failure there still changes it.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <varnok/varnok.h>

#include "boundary/NativeBoundary.h"
#include "exports/ExportTrace.h"
#include "records/GetMail.h"
#include "records/Globals.h"

namespace {

constexpr const char* OutOfMemoryText = "GetAllInfoMailSubjects: Fehler:\r\n\r\nNicht genug Speicher";

// Gives "-1 (Fehler)" for -1 and "3 Betreff(e)" for 3; 0 counts as a success.
std::string SubjectCountForTrace(std::int32_t result) {
    return result < 0 ? std::to_string(result) + " (Fehler)" : std::to_string(result) + " Betreff(e)";
}

template <typename SendRecord>
int32_t CollectWith(const VarnokMailServerParamsGet* pMailServerSettingsGet,
                    const SendRecord* pMailServerSettingsSend, int32_t MaxMailsToHandle,
                    VARNOK_BOOL DoMailForwarding, const char* MailForwardingAddress, char*** MailSubjects,
                    char** ErrMsg) {
    using namespace Varnok;
    std::int32_t result = -1;
    std::vector<std::string> subjects;
    std::string errMsg;
    try {
        const bool forwarding = DoMailForwarding != 0;
        std::optional<GetMail::MailServerParamsGet> receive = Boundary::ReadRecord(pMailServerSettingsGet);
        // The send record is read only when the host asks for forwarding.
        std::optional<SendMail::MailServerParamsSend> send;
        // Forwarding with a null send record leaves send empty; the collection is given both and
        // sees that the record is absent.
        if (forwarding && pMailServerSettingsSend != nullptr)
            send = Boundary::ReadRecord(pMailServerSettingsSend);
        const std::optional<std::string> address = Boundary::ReadHostString(MailForwardingAddress);
        result =
            GetMail::GetAllInfoMailSubjects(receive, send, MaxMailsToHandle, forwarding, address, subjects,
                                            errMsg, true, true, Globals::ServerTimeoutGetDefault);
    } catch (...) {
        // Whatever was gathered before the exception is dropped, so the array handed out below
        // matches the -1.
        result = -1;
        subjects.clear();
        errMsg = OutOfMemoryText;
    }
    // Must come before the trace and HandOutText, since a failure here rewrites result and errMsg.
    Boundary::HandOutStringArray(subjects, MailSubjects);
    // The host reads as many subjects as the result says: without the array there are none to read.
    if (MailSubjects != nullptr && *MailSubjects == nullptr && !subjects.empty()) {
        result = -1;
        errMsg = OutOfMemoryText;
    }
    // A text alone marks the trace as failed, even beside a count of 0 or more.
    Exports::TraceResult(SubjectCountForTrace(result), result < 0 || !errMsg.empty(), errMsg, __LINE__,
                         __FILE__, "GetAllInfoMailSubjects");
    Boundary::HandOutText(errMsg, ErrMsg);
    return result;
}

}  // namespace

extern "C" VARNOK_API int32_t VARNOK_CALL GetAllInfoMailSubjects(
    const VarnokMailServerParamsGet* pMailServerSettingsGet,
    const VarnokMailServerParamsSend* pMailServerSettingsSend, int32_t MaxMailsToHandle,
    VARNOK_BOOL DoMailForwarding, const char* MailForwardingAddress, char*** MailSubjects, char** ErrMsg) {
    return CollectWith(pMailServerSettingsGet, pMailServerSettingsSend, MaxMailsToHandle, DoMailForwarding,
                       MailForwardingAddress, MailSubjects, ErrMsg);
}

// Differs from GetAllInfoMailSubjects only in the send record's type, and is traced under that
// same name, as CollectWith fixes it.
extern "C" VARNOK_API int32_t VARNOK_CALL GetAllInfoMailSubjectsEx(
    const VarnokMailServerParamsGet* pMailServerSettingsGet,
    const VarnokMailServerParamsSendEx* pMailServerSettingsSend, int32_t MaxMailsToHandle,
    VARNOK_BOOL DoMailForwarding, const char* MailForwardingAddress, char*** MailSubjects, char** ErrMsg) {
    return CollectWith(pMailServerSettingsGet, pMailServerSettingsSend, MaxMailsToHandle, DoMailForwarding,
                       MailForwardingAddress, MailSubjects, ErrMsg);
}
