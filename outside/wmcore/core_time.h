#pragma once
// The core's clock, with the two-digit year its callers widen themselves.
#include <cstdint>

namespace wmcore {

struct WmDateTime {
    std::uint16_t year = 0;  // two digits (year modulo 100)
    std::uint16_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The local date and time of the injectable clock (common/clock.h).
void wmGetDateTime(WmDateTime& out);
// The fields of a date-time value (days since 30 Dec 1899).
WmDateTime ToWmDateTime(double dateTime);

}  // namespace wmcore
