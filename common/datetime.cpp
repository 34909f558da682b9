/*
 * Converts between civil dates, TDateTime day counts, Unix seconds and packed DOS values, and
 * formats dates and times. Every date conversion passes through DaysFromCivil or CivilFromDays,
 * which count days from 1970-01-01; kUnixEpochDays then shifts the count to the TDateTime epoch.
 * DecodeDateTime reverses EncodeDateTime, including the mirrored fraction of days before the
 * epoch, and the DOS and formatting routines build on those two.
 */
#include "common/datetime.h"

#include <cmath>
#include <cstdio>

namespace common {
namespace {
constexpr std::int64_t kUnixEpochDays = 25569;  // 1970-01-01 as TDateTime
constexpr double kMsPerDay = 86400000.0;
}  // namespace

// Shifts the year to start in March, putting the leap day last, and counts 400-year eras of 146097
// days; 719468 moves the origin to 1970-01-01. Trace 1970-01-01: y=1969, era 4, yoe 369, doy 306,
// doe 135080, and 4*146097+135080-719468 = 0.
std::int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: z=0 gives 1970-01-01; the month index mp counts from March, so mp 10
// and 11 are January and February of the next year.
static void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsValidDate(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::optional<TDateTime> TryEncodeDateTime(const CivilTime& t) {
    if (!IsValidDate(t.year, t.month, t.day) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59 || t.msec < 0 || t.msec > 999)
        return std::nullopt;
    return EncodeDateTime(t);
}

TDateTime EncodeDateTime(const CivilTime& t) {
    const double days = static_cast<double>(DaysFromCivil(t.year, t.month, t.day) + kUnixEpochDays);
    // Milliseconds since midnight; e.g. 12:00 gives 43,200,000, so 1970-01-01 at noon encodes as
    // 25569.5.
    const double frac = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.msec;
    // Before 1899-12-30 the fraction counts away from zero, as the original representation does.
    return days >= 0 ? days + frac / kMsPerDay : days - frac / kMsPerDay;
}

CivilTime DecodeDateTime(TDateTime dt) {
    double dayPart = std::trunc(dt);
    // Taking the magnitude of the fraction undoes the mirroring of EncodeDateTime: -1.25 gives day
    // -1 and 06:00, that is 1899-12-29 06:00.
    double frac = std::fabs(dt - dayPart);
    auto ms = static_cast<std::int64_t>(std::llround(frac * kMsPerDay));
    // Rounding can reach a full day (e.g. 23:59:59.9996); the carry moves to the next day away
    // from zero.
    if (ms >= static_cast<std::int64_t>(kMsPerDay)) {
        ms -= static_cast<std::int64_t>(kMsPerDay);
        dayPart += dt >= 0 ? 1 : -1;
    }
    CivilTime t;
    CivilFromDays(static_cast<std::int64_t>(dayPart) - kUnixEpochDays, t.year, t.month, t.day);
    t.msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    t.second = static_cast<int>(ms % 60);
    ms /= 60;
    t.minute = static_cast<int>(ms % 60);
    t.hour = static_cast<int>(ms / 60);
    return t;
}

int IsoDayOfWeek(TDateTime dt) {
    // 1899-12-30 was a Saturday.
    const auto days = static_cast<std::int64_t>(std::floor(dt));
    // Day 0 is a Saturday, index 5 when Monday is 0; the second modulo keeps negative days in
    // 0..6. Example: 25569 gives 25574 % 7 = 3, Thursday, returned as 4.
    const int dow = static_cast<int>(((days + 5) % 7 + 7) % 7);  // 0 = Monday
    return dow + 1;
}

TDateTime FromUnixSeconds(double seconds) { return seconds / 86400.0 + kUnixEpochDays; }
double ToUnixSeconds(TDateTime dt) { return (dt - kUnixEpochDays) * 86400.0; }

std::uint32_t DateTimeToDos(TDateTime dt) {
    const CivilTime t = DecodeDateTime(dt);
    // Seven bits of year offset hold 0..127, hence 1980..2107.
    if (t.year < 1980 || t.year > 2107) return 0;
    const std::uint32_t date = static_cast<std::uint32_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
    // Two-second resolution: odd seconds round down. 1980-01-01 00:00:00 packs as 0x00210000.
    const std::uint32_t time = static_cast<std::uint32_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
    return (date << 16) | time;
}

std::optional<TDateTime> DosToDateTime(std::uint32_t dos) {
    const std::uint32_t date = dos >> 16, time = dos & 0xFFFF;
    CivilTime t;
    t.year = static_cast<int>((date >> 9) + 1980);
    t.month = static_cast<int>((date >> 5) & 0x0F);
    t.day = static_cast<int>(date & 0x1F);
    t.hour = static_cast<int>(time >> 11);
    t.minute = static_cast<int>((time >> 5) & 0x3F);
    t.second = static_cast<int>((time & 0x1F) * 2);
    // Fields the bits can hold but a calendar cannot, such as month 0, day 0, hour 24 or second
    // 62, make this nullopt; so does the value 0.
    return TryEncodeDateTime(t);
}

std::string FormatTime(TDateTime dt) {
    const CivilTime t = DecodeDateTime(dt);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

std::string FormatDate(TDateTime dt) {
    const CivilTime t = DecodeDateTime(dt);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t.day, t.month, t.year);
    return buf;
}

}  // namespace common
