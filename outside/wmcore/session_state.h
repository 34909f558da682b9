#pragma once
// The core's process-wide session state, shared by its modules (not for callers of the core).
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace wmcore {

struct SessionState {
    std::mutex mu;
    std::uint8_t mailType = 1;
    std::string userName, userFullName, userDir, rmSessionText, rmParameter;
    std::uint32_t userId = 0;
    std::string launchDir, ttxDir, errorFileName;
    std::string archiveDir2;  // the record has no field for it
    std::vector<std::uint8_t> record;  // the loaded record and its rights word
    std::uint8_t* emiPointer = nullptr;
    std::map<std::uint8_t, std::string> coreTexts;
    bool archivingAvailable = false;
    bool usesUUEncode = false;

    void Reset() {
        mailType = 1;
        userName.clear();
        userFullName.clear();
        userDir.clear();
        rmSessionText.clear();
        rmParameter.clear();
        userId = 0;
        launchDir.clear();
        ttxDir.clear();
        archiveDir2.clear();
        errorFileName.clear();
        record.clear();
        emiPointer = nullptr;
        coreTexts.clear();
        archivingAvailable = false;
        usesUUEncode = false;
    }
};

// Never destroyed, so that library unload code may still use it.
SessionState& Session();

}  // namespace wmcore
