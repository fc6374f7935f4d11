#include "components/failures/SystemErrorText.h"

#include <cerrno>

namespace Varnok::Components {

std::string SystemErrorText(int error) {
    switch (error) {
        case ENOENT: return "die Datei gibt es nicht";
        case EACCES:
        case EPERM: return "keine Berechtigung";
        case EISDIR: return "das ist ein Verzeichnis";
        case ENOTDIR: return "ein Teil des Pfads ist kein Verzeichnis";
        case ENAMETOOLONG: return "der Name ist zu lang";
        case ELOOP: return "zu viele symbolische Verknüpfungen";
        case EMFILE:
        case ENFILE: return "zu viele offene Dateien";
        case ENOSPC: return "kein Platz mehr auf dem Datenträger";
#ifdef EDQUOT  // not a C runtime error on Windows
        case EDQUOT: return "das Speicherkontingent ist erschöpft";
#endif
        case ENOMEM: return "der Arbeitsspeicher reicht nicht aus";
        case EIO: return "Ein-/Ausgabefehler des Datenträgers";
        case EROFS: return "der Datenträger ist schreibgeschützt";
        case EFBIG: return "die Datei ist zu groß";
        default: return "Systemfehler " + std::to_string(error);
    }
}

}  // namespace Varnok::Components
