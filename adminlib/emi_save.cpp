/*
 * Saves the administration's EMI configuration record into a directory. The save rotates numbered
 * backups of the existing MVYX.EMI, stamps the version word, builds a coded copy and has the core
 * write it twice while the core's process-wide configuration directory points at the target. When
 * keepRights is false and a file exists, its stored user entries are read first and written back
 * with the new record. The whole save runs under the session lock. The file also reports the
 * newest date among a fixed set of configuration files.
 */
#include "adminlib/emi_save.h"

#include <array>
#include <cstring>
#include <vector>

#include "adminlib/admin_helpers.h"
#include "adminlib/admin_log.h"
#include "adminlib/admin_session.h"
#include "adminlib/core_binding.h"
#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"
#include "store/file_helpers.h"

namespace adminlib {
namespace {

constexpr std::size_t kCodingType = 10225, kVersionWord = 13863;

constexpr std::array<const char*, 30> kConfigFiles = {
    "MVYX.EMI", "MVYX.VCG", "MSVYX.INI",  "CIRCUITGW.INI", "MVYXD.TMF",  "MVYX.SRE", "MVYX.RGI", "MVYX.TCP",
    "MVYX.SES", "MVYX.SEF", "FAXLOGO.CZ", "FAXLOGO.UK",    "FAXLOGO.GR", "MVYX.SE4", "MVYX.SEM", "MVYX.SEI",
    "MVYX.MRE", "MVYX.XMA", "MVYX.XMI",   "MVYX.X28",      "MVYX.SEZ",   "MVYX.FRE", "MVYX.X4A", "MVYX.X4I",
    "MVYX.XIA", "MVYX.XII", "MVYX.XRE",   "MVYX.INT",      "MVYX.USR",   "MVYX.ACC"};

// The core's configuration directory is process-wide; the save borrows it for the target directory.
class LaunchDirSwitch {
  public:
    // The previous directory is read before switching, and the destructor restores it on every
    // exit, including early returns and exceptions.
    explicit LaunchDirSwitch(const std::string& dir) : previous_(GetLaunchDir()) {
        wmcore::wmSetOfficeDir(dir);
    }
    ~LaunchDirSwitch() { wmcore::wmSetOfficeDir(previous_); }
    LaunchDirSwitch(const LaunchDirSwitch&) = delete;
    LaunchDirSwitch& operator=(const LaunchDirSwitch&) = delete;

  private:
    std::string previous_;
};

bool CopyWhole(const std::string& from, const std::string& to) {
    const auto bytes = common::ReadFileBytes(wmcore::HostPath(from));
    // Returns false when the source can't be read or the atomic write returns nonzero.
    return bytes && !common::WriteFileAtomic(wmcore::HostPath(to), *bytes);
}

int SaveBody(std::span<std::uint8_t> record, bool keepRights, bool reread, std::string_view dir,
             int generations) {
    // An empty dir saves into the launch directory.
    const std::string target = dir.empty() ? GetLaunchDir() : NormalizeDir(dir);

    Bytes table;
    if (!keepRights && store::ShortFileExists(target + "MVYX.EMI")) {
        Bytes stored;
        // Without the stored entries the new file would lose every user's rights: nothing is written.
        if (!ReadEMIConfigurationCore(target, stored, table)) return kErrSaveEMI;
        // With reread, the caller's record is overwritten with the stored record before it is
        // stamped and coded.
        if (reread) std::memcpy(record.data(), stored.data(), kEmiRecordSize);
    }
    RotateFileBackups(target, "MVYX.EMI", generations);

    common::RecordWriter(record).U16(kVersionWord, kConfigVersion);
    // The stored form is built beside the caller's record, which the save leaves as it is.
    Bytes out(record.begin(), record.begin() + kEmiRecordSize);
    wmcore::ToggleCodingString(out.data());
    common::RecordWriter w(out);
    // The stored copy's coding type is one less than the caller's. For example, 3 becomes 2, and 0
    // wraps to 65535.
    w.U16(kCodingType, static_cast<std::uint16_t>(common::RecordView(out).U16(kCodingType) - 1));

    LaunchDirSwitch onTarget(target);
    // The core is called with 0 and then 1. A failure of the first returns kErrSaveEMI and skips
    // the second; a failure of the second returns kErrSaveEMY.
    if (!WriteEMIConfigurationCore(out.data(), table, 0)) return kErrSaveEMI;
    if (!WriteEMIConfigurationCore(out.data(), table, 1)) return kErrSaveEMY;
    return 0;
}

}  // namespace

int DoSaveEMIConfiguration(std::span<std::uint8_t> record, bool keepRights, bool reread, std::string_view dir,
                           int generations) {
    Trace("*DoSaveEMIConfiguration start");
    int result = 0;
    // A record shorter than kEmiRecordSize is refused before any file is touched.
    if (record.size() < kEmiRecordSize) {
        result = kErrNotEnoughMemory;
    } else {
        try {
            // The core's configuration directory is borrowed: no other administration call meanwhile.
            auto lock = LockSession();
            result = SaveBody(record, keepRights, reread, dir, generations);
        } catch (...) {
            result = kErrNotEnoughMemory;
        }
    }
    Trace("*DoSaveEMIConfiguration end");
    return result;
}

int SaveEMIConfiguration(std::span<std::uint8_t> record, bool keepRights, std::string_view dir) {
    return DoSaveEMIConfiguration(record, keepRights, false, dir);
}

void RotateFileBackups(std::string_view dir, std::string_view fileName, int generations) {
    const std::string base = WithSeparator(dir);
    const std::string name(fileName);
    const std::size_t dot = name.find('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    // Backups keep the stem and the first two characters of the extension, followed by the
    // generation number. With 3 generations, MVYX.EM2 is copied to MVYX.EM3, then MVYX.EM1 to
    // MVYX.EM2, then MVYX.EMI to MVYX.EM1. Each copy goes oldest first, so no file is overwritten
    // before it has been copied on.
    const std::string ext2 = dot == std::string::npos ? std::string() : name.substr(dot + 1, 2);
    auto generation = [&](int k) { return base + stem + "." + ext2 + std::to_string(k); };
    for (int k = generations - 1; k >= 0; --k) {
        const std::string from = k == 0 ? base + name : generation(k);
        if (store::ShortFileExists(from)) (void)CopyWhole(from, generation(k + 1));
    }
}

common::TDateTime GetConfigFileDate(std::string_view path) {
    // Returns -1.0 for a missing file or a date that can't be converted.
    if (!store::ShortFileExists(path)) return -1.0;
    const auto dt = common::DosToDateTime(store::FindFileDate(path));
    return dt ? *dt : -1.0;
}

common::TDateTime GetConfigFilesDate(std::string_view dir) {
    const std::string base = WithSeparator(dir);
    common::TDateTime newest = -1.0;
    // The newest of the listed files' dates, or -1.0 when none of them exists.
    for (const char* name : kConfigFiles) newest = std::max(newest, GetConfigFileDate(base + name));
    return newest;
}

}  // namespace adminlib
