#include "adminlib/emi_save.h"

#include <algorithm>
#include <array>

#include "adminlib/admin_helpers.h"
#include "adminlib/admin_log.h"
#include "adminlib/admin_session.h"
#include "adminlib/core_binding.h"
#include "store/file_helpers.h"
#include "store/office_config.h"

namespace adminlib {
namespace {

constexpr std::array<const char*, 30> kConfigFiles = {
    "MVYX.EMI", "MVYX.VCG", "MSVYX.INI",  "CIRCUITGW.INI", "MVYXD.TMF",  "MVYX.SRE", "MVYX.RGI", "MVYX.TCP",
    "MVYX.SES", "MVYX.SEF", "FAXLOGO.CZ", "FAXLOGO.UK",    "FAXLOGO.GR", "MVYX.SE4", "MVYX.SEM", "MVYX.SEI",
    "MVYX.MRE", "MVYX.XMA", "MVYX.XMI",   "MVYX.X28",      "MVYX.SEZ",   "MVYX.FRE", "MVYX.X4A", "MVYX.X4I",
    "MVYX.XIA", "MVYX.XII", "MVYX.XRE",   "MVYX.INT",      "MVYX.USR",   "MVYX.ACC"};

}  // namespace

int DoSaveEMIConfiguration(std::span<std::uint8_t> record, bool keepRights, bool reread, std::string_view dir,
                           int generations) {
    Trace("*DoSaveEMIConfiguration start");
    int result = 0;
    try {
        // The core's configuration directory is borrowed: no other administration call meanwhile.
        auto lock = LockSession();
        result = store::SaveEMIRecord(record, keepRights, reread, dir, generations);
    } catch (...) {
        result = kErrNotEnoughMemory;
    }
    Trace("*DoSaveEMIConfiguration end");
    return result;
}

int SaveEMIConfiguration(std::span<std::uint8_t> record, bool keepRights, std::string_view dir) {
    return DoSaveEMIConfiguration(record, keepRights, false, dir);
}

void RotateFileBackups(std::string_view dir, std::string_view fileName, int generations) {
    store::RotateFileBackups(dir, fileName, generations);
}

common::TDateTime GetConfigFileDate(std::string_view path) {
    if (!store::ShortFileExists(path)) return -1.0;
    const auto dt = common::DosToDateTime(store::FindFileDate(path));
    return dt ? *dt : -1.0;
}

common::TDateTime GetConfigFilesDate(std::string_view dir) {
    const std::string base = WithSeparator(dir);
    common::TDateTime newest = -1.0;
    for (const char* name : kConfigFiles) newest = std::max(newest, GetConfigFileDate(base + name));
    return newest;
}

}  // namespace adminlib
