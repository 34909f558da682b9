/*
 * Converts between packed DOS date-times, the split DateRecord, text and time_t, reading the
 * current moment from the common clock. Encoding and decoding both pass through ValidRecord, so an
 * out-of-range value collapses to 1980-01-01 00:00:00 instead of a garbled stamp.
 */
#include "store/dates.h"

#include <cmath>
#include <cstdio>

#include "common/clock.h"
#include "common/datetime.h"

namespace store {
namespace {

std::string Two(int v) {
    char buf[8];
    // Adding 100 before the last modulo keeps the result in 0..99 even for negative input; the
    // year 2024 prints as "24".
    std::snprintf(buf, sizeof buf, "%02d", ((v % 100) + 100) % 100);
    return buf;
}

bool ValidRecord(const DateRecord& r) {
    // 1980 to 2107 is the span of the 7-bit year field (offsets 0 to 127).
    return r.year >= 1980 && r.year <= 2107 && common::IsValidDate(r.year, r.month, r.day) && r.hour < 24 &&
           r.minute < 60 && r.second < 60;
}

}  // namespace

std::uint32_t GetFileDateNow() {
    const auto t = common::DecodeDateTime(common::GetClock().Now());
    DateRecord r{static_cast<std::uint16_t>(t.year), static_cast<std::uint16_t>(t.month),
                 static_cast<std::uint16_t>(t.day), static_cast<std::uint16_t>(t.hour),
                 static_cast<std::uint16_t>(t.minute), static_cast<std::uint16_t>(t.second)};
    return EncodeFileDate(r);
}

DateRecord DecodeFileDate(std::uint32_t dos) {
    // Example: 0x00210000 gives date word 0x0021, so year 0+1980, month (0x21>>5)&0x0F = 1, day 1,
    // and time word 0.
    const std::uint32_t date = dos >> 16, time = dos & 0xFFFF;
    DateRecord r;
    r.year = static_cast<std::uint16_t>((date >> 9) + 1980);
    r.month = static_cast<std::uint16_t>((date >> 5) & 0x0F);
    r.day = static_cast<std::uint16_t>(date & 0x1F);
    r.hour = static_cast<std::uint16_t>(time >> 11);
    r.minute = static_cast<std::uint16_t>((time >> 5) & 0x3F);
    // The time word keeps seconds halved, so only even seconds come back. An impossible stamp,
    // such as month 0, decodes to the default record.
    r.second = static_cast<std::uint16_t>((time & 0x1F) * 2);
    if (!ValidRecord(r)) return DateRecord{};
    return r;
}

std::uint32_t EncodeFileDate(const DateRecord& r) {
    if (!ValidRecord(r)) return kDosDate1980;
    const std::uint32_t date = static_cast<std::uint32_t>(((r.year - 1980) << 9) | (r.month << 5) | r.day);
    // Odd seconds lose one: 59 is stored as 29 and decodes as 58.
    const std::uint32_t time = static_cast<std::uint32_t>((r.hour << 11) | (r.minute << 5) | (r.second / 2));
    return (date << 16) | time;
}

TimeParts GetTimeParts() {
    const auto t = common::DecodeDateTime(common::GetClock().Now());
    return {t.hour, t.minute, t.second, t.msec / 10};
}

DateParts GetDateParts() {
    const auto now = common::GetClock().Now();
    const auto t = common::DecodeDateTime(now);
    // ISO numbers Monday 1 to Sunday 7; the modulo turns 7 into 0, giving the Sunday-first
    // numbering of DateParts.
    return {t.year, t.month, t.day, common::IsoDayOfWeek(now) % 7};
}

std::string DateRecordDateText(const DateRecord& r) { return Two(r.day) + "." + Two(r.month) + "." + Two(r.year); }
std::string DateRecordTimeText(const DateRecord& r) { return Two(r.hour) + ":" + Two(r.minute); }
std::string DateRecordToStr(const DateRecord& r) { return DateRecordDateText(r) + " " + DateRecordTimeText(r); }

// Only 0 gives empty text; any other invalid stamp prints as "01.01.80 00:00".
std::string FileDateToStr(std::uint32_t dos) { return dos == 0 ? std::string() : DateRecordToStr(DecodeFileDate(dos)); }

std::uint32_t UnixTimeToDos(std::time_t t) {
    struct tm lt{};
    // A time localtime_r cannot split gives 0, and one outside 1980-2107 gives kDosDate1980
    // through EncodeFileDate.
    if (!localtime_r(&t, &lt)) return 0;
    DateRecord r{static_cast<std::uint16_t>(lt.tm_year + 1900), static_cast<std::uint16_t>(lt.tm_mon + 1),
                 static_cast<std::uint16_t>(lt.tm_mday), static_cast<std::uint16_t>(lt.tm_hour),
                 static_cast<std::uint16_t>(lt.tm_min), static_cast<std::uint16_t>(lt.tm_sec)};
    return EncodeFileDate(r);
}

std::time_t DosToUnixTime(std::uint32_t dos) {
    const DateRecord r = DecodeFileDate(dos);
    struct tm lt{};
    lt.tm_year = r.year - 1900;
    lt.tm_mon = r.month - 1;
    lt.tm_mday = r.day;
    lt.tm_hour = r.hour;
    lt.tm_min = r.minute;
    lt.tm_sec = r.second;
    // -1 lets mktime decide whether daylight saving applies, because the DOS stamp does not record
    // it.
    lt.tm_isdst = -1;
    return std::mktime(&lt);
}

}  // namespace store
