/*
 * Traces a failure before trying to show it, so the text is on record whatever becomes of the box;
 * a missing display or an exception on the way to the box ends as a second trace entry.
 */
#include "process/FailureReport.h"

#include <exception>

#include <tolvtrace/TolvTrace.h>

#include "process/EditorCall.h"
#include "ui/DisplayCheck.h"

namespace Skribol::Process {
namespace {

// Takes the line from the caller, since __LINE__ in here would be the same for all entries.
void Trace(const std::string& text, int line) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, line, __FILE__, "Skribol::ReportFailure");
}

}  // namespace

void ReportFailure(const std::string& description) noexcept {
    Trace("Fehler: " + description, __LINE__);
    try {
        if (auto missing = Ui::MissingDisplay()) {
            Trace("Kein Fenster fuer den Fehler: " + *missing, __LINE__);
            return;
        }
        ShowFailureBox(description);
    } catch (const std::exception& e) {
        Trace(std::string("Kein Fenster fuer den Fehler: ") + e.what(), __LINE__);
    } catch (...) {
        Trace("Kein Fenster fuer den Fehler", __LINE__);
    }
}

}  // namespace Skribol::Process
