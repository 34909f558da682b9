#pragma once
// TDateTime (days since 1899-12-30 as a double, the fraction being the time of day) and packed DOS
// dates and times (date in the high word: year-1980 in bits 9..15, month 5..8, day 0..4; time in the low
// word: hours 11..15, minutes 5..10, seconds/2 0..4).
#include <cstdint>
#include <optional>
#include <string>

namespace common {

using TDateTime = double;

struct CivilTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
    bool operator==(const CivilTime&) const = default;
};

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int year, int month, int day);
bool IsValidDate(int year, int month, int day);

TDateTime EncodeDateTime(const CivilTime& t);
std::optional<TDateTime> TryEncodeDateTime(const CivilTime& t);
CivilTime DecodeDateTime(TDateTime dt);
// 1 = Monday ... 7 = Sunday.
int IsoDayOfWeek(TDateTime dt);

TDateTime FromUnixSeconds(double seconds);
double ToUnixSeconds(TDateTime dt);

// Packed DOS date-time as one 32-bit value (date high, time low); 0 for dates outside 1980..2107.
std::uint32_t DateTimeToDos(TDateTime dt);
std::optional<TDateTime> DosToDateTime(std::uint32_t dos);

// "hh:nn:ss" and "dd.mm.yyyy" as the Czech system shows them.
std::string FormatTime(TDateTime dt);
std::string FormatDate(TDateTime dt);

}  // namespace common
