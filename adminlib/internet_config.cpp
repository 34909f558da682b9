/*
 * Copies the office's Internet configuration record out of the store core's buffer. It writes the
 * record to MVYX.INT, scrambling the password field on a copy.
 */
#include "adminlib/internet_config.h"

#include <cstring>

#include "adminlib/admin_log.h"
#include "adminlib/field_scrambler.h"
#include "common/atomic_file.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/records.h"
#include "outside/wmcore/session.h"

namespace adminlib {

int ReadInternetConfig(InternetConfig& record) {
    Trace("*ReadInternetConfig start");
    std::uint8_t* core = nullptr;
    const int r = wmcore::wmReadInternetConfig(&core);
    // Code 1 from the core means the office has no configuration. Any other failure, or a null
    // buffer, is reported as no memory.
    if (r == 1) return kErrReadInternetConfig;
    if (r != 0 || !core) return 5;
    std::memcpy(record.data(), core, kInternetConfigSize);
    wmcore::wmFreeMem(core);
    return 0;
}

int WriteInternetConfig(const InternetConfig& record) {
    InternetConfig stored = record;
    // The length byte is capped at 63 so the scrambler stays inside the string[63] field.
    if (stored[inet::kPassword] > 63) stored[inet::kPassword] = 63;
    ScrambleField(stored.data() + inet::kPassword);
    const auto path = wmcore::HostPath(wmcore::wmGetLaunchDir() + "MVYX.INT");
    return common::WriteFileAtomic(path, stored) ? kErrSaveInternetConfig : 0;
}

}  // namespace adminlib
