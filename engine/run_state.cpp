/*
 * Keeps one EngineRunState in a function-local static, created on first use, and gives the
 * configuration's office and program folders as texts. ResetRunState() destroys the old object, so
 * any reference taken from RunState() before a reset must be fetched again.
 */
#include "engine/run_state.h"

#include <memory>

#include "common/codepage.h"
#include "engine/engine_state.h"

namespace engine {

namespace {
std::unique_ptr<EngineRunState>& Holder() {
    static std::unique_ptr<EngineRunState> state = std::make_unique<EngineRunState>();
    return state;
}
}  // namespace

EngineRunState& RunState() { return *Holder(); }

// The old object is destroyed by this assignment. The configuration variables are then reset for
// group 1.
void ResetRunState() {
    Holder() = std::make_unique<EngineRunState>();
    ResetEngineState(1);
}

std::string OfficeDirText() { return Engine().OfficeDir.string(); }
void SetOfficeDirText(std::string_view dir) { Engine().OfficeDir = std::filesystem::path(std::string(dir)); }
std::string ProgramDirText() { return Engine().ProgramDir.string(); }
void SetProgramDirText(std::string_view dir) { Engine().ProgramDir = std::filesystem::path(std::string(dir)); }

void SetBounded(std::string& target, std::string_view value, std::size_t maxChars) {
    target = common::CutChars(value, maxChars);
}

}  // namespace engine
