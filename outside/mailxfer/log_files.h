#pragma once
// Names of the engine's log files and the clean-up of old log and statistics files.
//
// The log is one file per day, "MX" + yymmdd + ".LOG", in the directory the caller names. The name is
// chosen anew for every line, so a day change starts a new file by itself. When the day changes (and at
// the first call) log files older than `logFileDays` days are erased; 0 or less keeps them all.
// Statistics files are "ST" + yymmdd + ".STA" in the statistics directory (the office directory's
// "STAT" folder once the office is open, or the one set explicitly). Dates come from the file names, so
// touching a file does not keep it alive. Names are matched without regard to letter case.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace mailxfer {

// directory + the current log file name; `directory` is used as given (a trailing separator is added
// when missing).
std::string GetLogFileName(std::string_view directory, int logFileDays);

// Erases statistics files older than `days` days; returns how many were erased.
int EraseOldStatFiles(int days);

void SetStatDirectory(const std::filesystem::path& dir);
std::filesystem::path StatDirectory();

// File names for a given day (exposed for the tests and for the writers of the statistics).
std::string LogFileNameFor(common::TDateTime day);
std::string StatFileNameFor(common::TDateTime day);

}  // namespace mailxfer
