#pragma once
// The library's process-wide state (the original kept it in globals of the DLL). One object, one lock;
// ResetLibrary() puts everything back to the state of a freshly loaded library for test fixtures.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "outside/mailxfer/office.h"

namespace mailxfer {

struct LibraryState {
    std::mutex mu;
    std::string adminCredential;
    std::filesystem::path statDir;
    bool statDirExplicit = false;
    std::int64_t lastLogCleanupDay = INT64_MIN;  // day number of the last clean-up of the log folder
    std::string lastLogDir;

    bool dezUveder = false;
    bool officeOpen = false;
    std::string officeDir;
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::string officeName;
    bool officeNameSet = false;
    std::string officeDomain;
    bool officeDomainSet = false;
    std::vector<OfficeUser> users;
    std::string iniName, iniPath;
    bool holdStop = false;
    MailTransferStop* pendingStop = nullptr;
};

LibraryState& State();

// Stops every server, ends every simulated activity and forgets everything.
void ResetLibrary();

// Resets of the other modules, called by ResetLibrary.
void ResetServers();
void ResetQueues();
void ResetCounters();
void ResetDialUp();
void ResetTrayAndClients();
void ResetNetUtil();

}  // namespace mailxfer
