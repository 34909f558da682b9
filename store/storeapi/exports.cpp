#include "store/storeapi/exports.h"

#include "common/clock.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/session.h"
#include "store/debug_log.h"
#include "store/errors.h"
#include "store/utilities.h"

namespace {

// The library's own start and end, as its loader runs them.
__attribute__((constructor)) void LibraryLoad() {
    try {
        // The process-wide clock and random source of the library may not exist yet here.
        common::SystemRandom random;
        common::SystemClock clock;
        store::LoadDebugLog(random, clock);
        // A fresh session state: no configuration, no user, no notification target.
        wmcore::wmResetLibraryState(0);
        wmcore::wmSetEMIPointer(nullptr);
        store::ChooseDoxHliName(random);
    } catch (...) {
    }
}

__attribute__((destructor)) void LibraryUnload() {
    try {
        common::SystemClock clock;
        store::RemoveDoxHliFiles(wmcore::wmGetUserDir());
        store::UnloadDebugLog(clock);
    } catch (...) {
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void Err2String(unsigned char* text, std::int16_t code) noexcept {
    try {
        store::Err2StringInto(text, code);
    } catch (...) {
        if (text) text[0] = 0;
    }
}

}
