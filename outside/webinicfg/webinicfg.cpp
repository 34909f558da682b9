/*
 * NastavIni takes the INI name currently held by the mail-transfer library and stores it with the
 * mode in one mutex-guarded Config for the whole process, then makes sure that file exists. The
 * control accessors read that stored pair back under the same lock, and ResetLibrary returns both
 * to their starting values.
 */
#include "outside/webinicfg/webinicfg.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "compat/win/paths.h"
#include "outside/mailxfer/office.h"

namespace webinicfg {
namespace {

struct Config {
    std::mutex mu;
    std::string iniFile;
    // -1 means NastavIni has not run since the last reset.
    int mode = -1;
};

Config& C() {
    static Config c;
    return c;
}

}  // namespace

int NastavIni(int mode) {
    Record("NastavIni", mode);
    // When TakeResult yields a value, that value is returned as it is, and nothing is stored or
    // created.
    if (auto forced = TakeResult("NastavIni")) return static_cast<int>(*forced);
    std::string ini = mailxfer::GetININame();
    {
        std::lock_guard lock(C().mu);
        // The name and mode are stored before any check, so control::IniFile and control::Mode
        // show the last call even when it returns 1.
        C().iniFile = ini;
        C().mode = mode;
    }
    if (ini.empty()) return 1;
    // An empty native path counts as a failure, the same as an empty name.
    auto path = win::NativePath(ini);
    if (path.empty()) return 1;
    // Created empty when missing; an existing file is left as it is.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    ::close(fd);
    return 0;
}

void ResetLibrary() {
    std::lock_guard lock(C().mu);
    C().iniFile.clear();
    C().mode = -1;
    ResetStandIn();
}

namespace control {

std::string IniFile() {
    std::lock_guard lock(C().mu);
    return C().iniFile;
}

int Mode() {
    std::lock_guard lock(C().mu);
    return C().mode;
}

}  // namespace control
}  // namespace webinicfg
