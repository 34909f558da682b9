#pragma once
// The engine's one-line description of itself for the status bar and the tray tip, and the number and
// duration texts that the status, the connection list and the statistics share.
#include <cstdint>
#include <string>

#include "common/datetime.h"

namespace engine {

// The non-zero parts as "n dnů", "n hod.", "n min.", "n sec." joined by ", "; all zero gives "0 sec.".
std::string FormatDuration(std::int64_t days, int hours, int minutes, int seconds);
std::string FormatDuration(std::int64_t seconds);
// Whole days of the span and its time of day; a negative span counts as zero.
std::string FormatDuration(common::TDateTime span);
// Whole seconds of a span (negative spans give 0).
std::int64_t SpanSeconds(common::TDateTime span);

// "hh:nn:ss dd.mm.yy".
std::string FormatStampShort(common::TDateTime t);
// "hh:nn:ss dddd dd.mm.yy " with the Czech day name.
std::string FormatStampLong(common::TDateTime t);
// A 64-bit count scaled by the mail-transfer library: grouped number, unit letter (blank for none), "B".
std::string ScaledBytes(std::uint32_t low, std::uint32_t high);
std::string ScaledBytes(std::uint64_t value);

// Parts separated by two blanks (short) or five, each part followed by its separator.
std::string BuildStatusText(bool shortForm);
std::string GetStatusBarText();

}  // namespace engine
