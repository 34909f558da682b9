#include "outside/mailxfer/state.h"

#include "outside/mailxfer/stand_in.h"

namespace mailxfer {

LibraryState& State() {
    static LibraryState state;
    return state;
}

void ResetLibrary() {
    ResetServers();
    ResetQueues();
    ResetCounters();
    ResetDialUp();
    ResetTrayAndClients();
    ResetNetUtil();
    {
        LibraryState& s = State();
        std::lock_guard lock(s.mu);
        s.adminCredential.clear();
        s.statDir.clear();
        s.statDirExplicit = false;
        // INT64_MIN matches no real day number, so the next log-name query scans the folder again.
        s.lastLogCleanupDay = INT64_MIN;
        s.lastLogDir.clear();
        s.dezUveder = false;
        s.officeOpen = false;
        s.officeDir.clear();
        s.window = 0;
        s.message = 0;
        s.officeName.clear();
        s.officeNameSet = false;
        s.officeDomain.clear();
        s.officeDomainSet = false;
        s.users.clear();
        s.iniName.clear();
        s.iniPath.clear();
        s.holdStop = false;
        s.pendingStop = nullptr;
    }
    ResetStandIn();
}

}  // namespace mailxfer
