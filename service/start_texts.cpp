/*
 * Maps a failed start code to its log line, inserting the office directory for the two
 * configuration failures; codes without a text give an empty string.
 */
#include "service/start_texts.h"

#include "service/entry_points.h"

namespace service {

std::string StartFailureText(std::int32_t code, std::string_view officeDir) {
    const std::string dir(officeDir);
    switch (code) {
        case kStartOfficeConfig: return "Chyba při čtení MailVyx konfigurace \rz \"" + dir + "\" !";
        case kStartWinsock: return "Chyba při inicializaci Windows Sockets!";
        case kStartNotInstalled: return std::string(kProductTitle) + " nebyl na tomto počítači řádně nainstalován.";
        // The directory is expected to end with a backslash, because "msvyx.ini" is appended with
        // no separator.
        case kStartGateConfig: return "Chyba při čtení konfigurace z \"" + dir + "msvyx.ini\" !";
        case kStartNoSuchConfig: return "Neexistující konfigurace - program bude ukončen!";
        default: return {};
    }
}

}  // namespace service
