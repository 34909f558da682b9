#pragma once
// The web-configuration library. NastavIni points it at the proxies' INI file that the mail-transfer
// library was given (SetININame) and makes sure the file exists, so that the web server and the
// configuration pages find one; it writes no keys of its own. 0 when done, 1 when no INI file was
// named or it cannot be created.
#include <string>

#include "outside/webinicfg/stand_in.h"

namespace webinicfg {

int NastavIni(int mode);

namespace control {
std::string IniFile();  // the file the last NastavIni took
int Mode();
}  // namespace control

void ResetLibrary();

}  // namespace webinicfg
