/*
 * Holds the one process-wide EngineState, built on first use with group 1's default settings, and
 * the recursive lock for the POP3 account list; ResetEngineState replaces the whole state under
 * that lock.
 */
#include "engine/engine_state.h"

namespace engine {

EngineState& Engine() {
    static EngineState state = [] {
        EngineState s;
        SetDefaultSettings(s.Settings, s.ConfigGroup);
        return s;
    }();
    return state;
}

std::recursive_mutex& POP3AccountsLock() {
    static std::recursive_mutex lock;
    return lock;
}

void ResetEngineState(int configGroup) {
    std::lock_guard lock(POP3AccountsLock());
    EngineState& s = Engine();
    s = EngineState{};
    s.ConfigGroup = configGroup;
    SetDefaultSettings(s.Settings, configGroup);
}

}  // namespace engine
