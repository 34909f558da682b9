/*
 * Builds dated log and statistics file names of the form prefix + YYMMDD.ext, and erases such
 * files once they are older than a given number of days. GetLogFileName cleans the log directory
 * at most once per day and directory, which it tracks in the shared State, and scans the directory
 * outside the State lock. The statistics directory is kept in State and read by EraseOldStatFiles.
 */
#include "outside/mailxfer/log_files.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>

#include "common/clock.h"
#include "compat/win/paths.h"
#include "outside/mailxfer/state.h"

namespace mailxfer {
namespace fs = std::filesystem;
namespace {

// floor drops the time of day, so every moment of a day maps to the same number.
std::int64_t DayNumber(common::TDateTime t) { return static_cast<std::int64_t>(std::floor(t)); }

std::string DatedName(const char* prefix, common::TDateTime day, const char* ext) {
    common::CivilTime c = common::DecodeDateTime(day);
    char buf[32];
    // Year, month and day take two digits each, so the result is the prefix, then YYMMDD, a dot
    // and the extension.
    std::snprintf(buf, sizeof buf, "%s%02d%02d%02d.%s", prefix, c.year % 100, c.month, c.day, ext);
    return buf;
}

// The day a dated file name stands for, when the name has our shape (any letter case).
std::optional<std::int64_t> DayOfName(const std::string& name, std::string_view prefix, std::string_view ext) {
    // Exactly 12 characters: a two-letter prefix, six digits, a dot and a three-letter extension.
    if (name.size() != 2 + 6 + 1 + 3) return std::nullopt;
    // Upper-cases the name's letters and compares them with the prefix and extension, which must
    // therefore be given in capitals.
    auto upperEq = [](std::string_view a, std::string_view b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
        return true;
    };
    if (!upperEq(std::string_view(name).substr(0, 2), prefix) || name[8] != '.' ||
        !upperEq(std::string_view(name).substr(9), ext))
        return std::nullopt;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        char a = name[2 + i * 2], b = name[3 + i * 2];
        if (!std::isdigit(static_cast<unsigned char>(a)) || !std::isdigit(static_cast<unsigned char>(b)))
            return std::nullopt;
        v[i] = (a - '0') * 10 + (b - '0');
    }
    // Two-digit years: 80..99 are the last century, as the file era began there.
    int year = v[0] >= 80 ? 1900 + v[0] : 2000 + v[0];
    auto t = common::TryEncodeDateTime({year, v[1], v[2], 0, 0, 0, 0});
    // An impossible date such as month 13 leaves the name unrecognised, so the file is kept.
    if (!t) return std::nullopt;
    return DayNumber(*t);
}

int EraseOlder(const fs::path& dir, std::string_view prefix, std::string_view ext, int days) {
    // Zero or negative days turns erasing off.
    if (days <= 0 || dir.empty()) return 0;
    std::int64_t today = DayNumber(common::GetClock().Now());
    int erased = 0;
    std::error_code ec;
    // An error ends the scan quietly; a file that cannot be removed is skipped and not counted.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        auto day = DayOfName(it->path().filename().string(), prefix, ext);
        // A file must be strictly more than `days` old: with days 7, a file dated 7 days back
        // stays and one dated 8 days back goes. Files dated in the future are never erased.
        if (day && today - *day > days) {
            std::error_code rmEc;
            if (fs::remove(it->path(), rmEc)) ++erased;
        }
    }
    return erased;
}

std::string JoinDir(std::string_view directory, const std::string& name) {
    std::string out(directory);
    // Adds a '/' only when the directory does not already end in a separator; an empty directory
    // yields the bare name.
    if (!out.empty() && out.back() != '/' && out.back() != '\\') out.push_back('/');
    return out + name;
}

}  // namespace

std::string LogFileNameFor(common::TDateTime day) { return DatedName("MX", day, "LOG"); }
std::string StatFileNameFor(common::TDateTime day) { return DatedName("ST", day, "STA"); }

std::string GetLogFileName(std::string_view directory, int logFileDays) {
    common::TDateTime now = common::GetClock().Now();
    std::string name = JoinDir(directory, LogFileNameFor(now));
    bool cleanUp = false;
    {
        std::lock_guard lock(State().mu);
        std::int64_t today = DayNumber(now);
        // Cleans again when the day changes or the directory differs from the last call; the lock
        // covers only this check.
        if (State().lastLogCleanupDay != today || State().lastLogDir != directory) {
            State().lastLogCleanupDay = today;
            State().lastLogDir = std::string(directory);
            cleanUp = true;
        }
    }
    // The scan uses the native form of the directory; an empty directory is never scanned but
    // still marks the day as done.
    if (cleanUp && !directory.empty()) EraseOlder(win::NativePath(directory), "MX", "LOG", logFileDays);
    return name;
}

int EraseOldStatFiles(int days) { return EraseOlder(StatDirectory(), "ST", "STA", days); }

void SetStatDirectory(const fs::path& dir) {
    std::lock_guard lock(State().mu);
    State().statDir = dir;
    State().statDirExplicit = true;
}

fs::path StatDirectory() {
    std::lock_guard lock(State().mu);
    return State().statDir;
}

}  // namespace mailxfer
