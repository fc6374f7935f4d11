/*
 * Exports a C function that turns the host's pointers and flags into library values, runs the
 * operation and passes its texts back through the caller's pointers.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <varnok/varnok.h>

#include "boundary/NativeBoundary.h"
#include "records/GetMail.h"

// GetAllInfoMailSubjects with every argument of the operation, forwarding off.
extern "C" __attribute__((visibility("default"))) int32_t ProbeGetAllInfoMailSubjects(
    const VarnokMailServerParamsGet* get, int32_t maxMailsToHandle, VARNOK_BOOL readSubject,
    VARNOK_BOOL deleteMail, char*** subjects, char** errMsg) {
    std::optional<Varnok::GetMail::MailServerParamsGet> record = Varnok::Boundary::ReadRecord(get);
    std::vector<std::string> found;
    std::string text;
    const std::int32_t result =
        Varnok::GetMail::GetAllInfoMailSubjects(record, std::nullopt, maxMailsToHandle, false, std::nullopt,
                                                found, text, readSubject != 0, deleteMail != 0, 6);
    // Both outputs are written whatever the result is, so the host also gets the text of a failed
    // run.
    Varnok::Boundary::HandOutStringArray(found, subjects);
    Varnok::Boundary::HandOutText(text, errMsg);
    return result;
}
