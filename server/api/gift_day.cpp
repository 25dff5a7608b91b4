/*
 * Finds the local day of a moment and gives its bounds back in UTC.
 */
#include "server/api/gift_day.h"

#include "server/api/utc_time.h"

namespace wickspin::api {

GiftDay gift_day_at(std::int64_t now_ms, int utc_offset_minutes) {
    const std::int64_t offset_ms = static_cast<std::int64_t>(utc_offset_minutes) * 60 * 1000;
    const std::int64_t day = floor_div(now_ms + offset_ms, ms_per_day);
    // At offset 330 a day starts at 18:30 UTC of the date before.
    const std::int64_t starts = day * ms_per_day - offset_ms;
    return {civil_date(day), starts, starts + ms_per_day};
}

} // namespace wickspin::api
