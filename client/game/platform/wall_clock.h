#pragma once

#include <cstdint>

namespace wickspin::game {

// The device's calendar clock, apart from the frame clock's game time: what a daily gift or a
// clock label counts against. Tests set one of their own.
class WallClock {
public:
    virtual ~WallClock() = default;
    [[nodiscard]] virtual std::int64_t UnixSeconds() const = 0;
    // The local time zone's offset from UTC at that moment, in seconds (east positive).
    [[nodiscard]] virtual int UtcOffsetSeconds(std::int64_t unix_seconds) const = 0;
};

// The system clock and the local time zone.
WallClock& SystemWallClock();

} // namespace wickspin::game
