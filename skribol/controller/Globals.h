#pragma once

#include <cstdint>

namespace Skribol {

// Result codes and the editor settings shared by the export, the controller and the window.
struct Globals {
    enum SendMailWithEditorRetVals : std::int32_t {
        FEHLER = 0,
        GESENDET = 1,
        SPAETER_SENDEN = 2,
        ABGEBROCHEN = 3,
        ALLE_ABGEBROCHEN = 4,
    };

    // The five button settings; the defaults are those of a record made without values.
    struct MailEditorControlSettings {
        bool BtnToActive = true;
        bool BtnCCActive = true;
        bool BtnBCCActive = true;
        bool BtnSendLaterVisible = true;
        bool BtnAlleAbbrechenVisible = false;
    };
};

}  // namespace Skribol
