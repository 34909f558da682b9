#include "outside/mailxfer/state.h"

namespace mailxfer {

LibraryState& State() {
    static LibraryState state;
    return state;
}

void ResetLibrary() {
    LibraryState& s = State();
    std::lock_guard lock(s.mu);
    s.adminCredential.clear();
    s.statDir.clear();
    s.statDirExplicit = false;
    s.lastLogCleanupDay = INT64_MIN;
    s.lastLogDir.clear();
}

}  // namespace mailxfer
