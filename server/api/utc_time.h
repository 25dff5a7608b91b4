#pragma once

#include <cstdint>
#include <string>

namespace wickspin::api {

constexpr std::int64_t ms_per_day = 24LL * 3600 * 1000;

// The civil date of a day counted from 1970-01-01 (day 0), as "YYYY-MM-DD".
std::string civil_date(std::int64_t day_number);

// Milliseconds since the Unix epoch as RFC 3339 UTC to the second: "2027-01-15T09:30:00Z".
std::string rfc3339_utc(std::int64_t ms);

// Division that rounds towards minus infinity, for times before an epoch or a day boundary.
constexpr std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
    return value / divisor - (value % divisor != 0 && (value < 0) != (divisor < 0) ? 1 : 0);
}

} // namespace wickspin::api
