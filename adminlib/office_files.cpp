/*
 * Builds and saves the record this office keeps towards a counterpart post office: a blank record
 * with every in and out time slot allowed and version "2.00", and a writer that stamps the office
 * name into a copy of a record and replaces "<name>.GOU" in the system directory.
 */
#include "adminlib/office_files.h"

#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"

namespace adminlib {

OfficeConnRecord EmptyOfficeConnRecord() {
    OfficeConnRecord r{};
    common::RecordWriter w(r);
    w.ShortStr(conn::kVersion, 4, "2.00");
    w.Fill(conn::kInTimes, conn::kTimesSize, 1);
    w.Fill(conn::kOutTimes, conn::kTimesSize, 1);
    return r;
}

int WriteOfficeConnRecord(std::string_view name, const OfficeConnRecord& record) {
    const std::string system = wmcore::wmGetSystemDir();
    if (system.empty() || name.empty()) return kErrSavePostOfficeInfo;
    OfficeConnRecord out = record;
    common::RecordWriter(out).ShortStr(conn::kOfficeName, 8, name);
    const auto path = wmcore::HostPath(system + std::string(name.substr(0, 8)) + ".GOU");
    // A nonzero result from WriteFileAtomic is a failed write and becomes 618; the name in the
    // path is cut to 8 characters.
    return common::WriteFileAtomic(path, out) ? kErrSavePostOfficeInfo : 0;
}

}  // namespace adminlib
