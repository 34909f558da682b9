#pragma once
// The library's process-wide state (the original kept it in globals of the DLL). One object, one lock;
// ResetLibrary() puts it back to the state of a freshly loaded library for test fixtures.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace mailxfer {

struct LibraryState {
    std::mutex mu;
    std::string adminCredential;
    std::filesystem::path statDir;
    bool statDirExplicit = false;
    std::int64_t lastLogCleanupDay = INT64_MIN;  // day number of the last clean-up of the log folder
    std::string lastLogDir;
};

LibraryState& State();

// Stops every server and forgets everything: the state of a freshly loaded library.
void ResetLibrary();

}  // namespace mailxfer
