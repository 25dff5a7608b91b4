/*
 * Splits an instant into whole seconds, which localtime_r turns into local calendar fields, and
 * the milliseconds left over, which std::tm cannot hold.
 */
#include "client/platform/system_local_clock.h"

#include <ctime>

namespace wickspin::app {

game::LocalDateTime SystemLocalClock::At(std::chrono::system_clock::time_point instant) {
    const auto since_epoch = instant.time_since_epoch();
    // Floor keeps the remainder non-negative before 1970: -0.25 s becomes -1 s plus 750 ms.
    const auto whole = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const std::time_t seconds = static_cast<std::time_t>(whole.count());
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - whole).count();
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,           local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(millis)};
}

} // namespace wickspin::app
