#pragma once
// DOS date-times (the packed 32-bit stamps of FAT entries, date high, time low) and the split
// date-time record of the store. 0x00210000 stands for 1980-01-01 00:00:00.
#include <cstdint>
#include <ctime>
#include <string>

namespace store {

inline constexpr std::uint32_t kDosDate1980 = 0x00210000;

struct DateRecord {
    std::uint16_t year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const DateRecord&) const = default;
};

std::uint32_t GetFileDateNow();
DateRecord DecodeFileDate(std::uint32_t dosDateTime);
std::uint32_t EncodeFileDate(const DateRecord& r);
struct TimeParts {
    int hour, minute, second, hundredths;
};
struct DateParts {
    int year, month, day, dayOfWeek;  // 0 Sunday .. 6 Saturday
};
TimeParts GetTimeParts();
DateParts GetDateParts();
std::string DateRecordDateText(const DateRecord& r);  // "dd.mm.yy"
std::string DateRecordTimeText(const DateRecord& r);  // "hh:nn"
std::string DateRecordToStr(const DateRecord& r);
std::string FileDateToStr(std::uint32_t dosDateTime);  // "" for 0

// Local wall-clock seconds of the file system and DOS stamps.
std::uint32_t UnixTimeToDos(std::time_t t);
std::time_t DosToUnixTime(std::uint32_t dosDateTime);

}  // namespace store
