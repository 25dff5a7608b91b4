/*
 * Answers the time and the local zone's offset from the system clock through one shared object,
 * created on the first call to SystemWallClock.
 */
#include "client/game/platform/wall_clock.h"

#include <chrono>
#include <ctime>

namespace wickspin::game {

namespace {

class SystemClock final : public WallClock {
public:
    std::int64_t UnixSeconds() const override {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
    int UtcOffsetSeconds(std::int64_t unix_seconds) const override {
        const std::time_t at = static_cast<std::time_t>(unix_seconds);
        std::tm local{};
        // localtime_r fills the caller's own struct, so threads asking at once do not overwrite
        // each other's result.
        localtime_r(&at, &local);
        return static_cast<int>(local.tm_gmtoff);
    }
};

} // namespace

WallClock& SystemWallClock() {
    static SystemClock clock;
    return clock;
}

} // namespace wickspin::game
