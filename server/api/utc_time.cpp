/*
 * Turns day counts and epoch milliseconds into zero-padded UTC text; rfc3339_utc splits off the
 * day with floor_div and leaves the date part to civil_date.
 */
#include "server/api/utc_time.h"

#include <chrono>

namespace wickspin::api {

namespace {
std::string two_digits(unsigned value) { return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)}; }
} // namespace

std::string civil_date(std::int64_t day_number) {
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day_number}}};
    std::string year = std::to_string(static_cast<int>(date.year()));
    while (year.size() < 4) year.insert(year.begin(), '0');
    return year + "-" + two_digits(static_cast<unsigned>(date.month())) + "-" + two_digits(static_cast<unsigned>(date.day()));
}

std::string rfc3339_utc(std::int64_t ms) {
    // Rounding down keeps the rest within 0 to 86399 seconds even before 1970: -1 ms gives day -1
    // and second 86399, so 1969-12-31T23:59:59Z.
    const std::int64_t day = floor_div(ms, ms_per_day);
    const auto second_of_day = static_cast<unsigned>((ms - day * ms_per_day) / 1000);
    return civil_date(day) + "T" + two_digits(second_of_day / 3600) + ":" + two_digits(second_of_day / 60 % 60) + ":" +
           two_digits(second_of_day % 60) + "Z";
}

} // namespace wickspin::api
