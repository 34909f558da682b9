#pragma once
// The engine's process-wide variables: the configuration in force, the office and program folders, the
// tick time, the global server settings and the global copies of the lists the engine keeps in memory.
// One object per process; tests reset it.
#include <filesystem>
#include <mutex>
#include <vector>

#include "common/datetime.h"
#include "common/record.h"
#include "engine/list_blocks.h"
#include "engine/server_settings.h"

namespace engine {

struct EngineState {
    int ConfigGroup = 1;                   // 1 to 99
    std::filesystem::path OfficeDir;       // the mail office's folder
    std::filesystem::path ProgramDir;      // the program's folder (log files, W3C logs)
    common::TDateTime TickTime = 0;        // taken once at the start of each tick
    bool DebugLog = false;                 // "* " debug lines; off unless switched on
    TServerSettings Settings;              // the global server settings (block 2)
    std::vector<TIPAccessEntry> ProxyAccessList;  // block 3
    std::vector<TPOP3Account> POP3Accounts;       // block 4, guarded by POP3AccountsLock()
    common::Bytes PresetRoutes;                   // block 7
};

EngineState& Engine();
// Shared by the collection pass and the POP3 save.
std::recursive_mutex& POP3AccountsLock();
// Fresh variables for the group, with the group's default settings.
void ResetEngineState(int configGroup = 1);

}  // namespace engine
