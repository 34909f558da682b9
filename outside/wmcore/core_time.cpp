/*
 * Turns the injectable clock's date-time value into the core's field record, keeping only the last
 * two digits of the year.
 */
#include "outside/wmcore/core_time.h"

#include "common/clock.h"
#include "common/datetime.h"

namespace wmcore {

WmDateTime ToWmDateTime(double dateTime) {
    const auto t = common::DecodeDateTime(dateTime);
    WmDateTime out;
    out.year = static_cast<std::uint16_t>(t.year % 100);
    out.month = static_cast<std::uint16_t>(t.month);
    out.day = static_cast<std::uint16_t>(t.day);
    out.hour = static_cast<std::uint16_t>(t.hour);
    out.minute = static_cast<std::uint16_t>(t.minute);
    out.second = static_cast<std::uint16_t>(t.second);
    return out;
}

void wmGetDateTime(WmDateTime& out) { out = ToWmDateTime(common::GetClock().Now()); }

}  // namespace wmcore
