#pragma once

namespace wickspin::game {

// A date and time on the device's wall clock, in its own time zone.
struct LocalDateTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The game's seam to the device's local date and time (the league clock counts to local midnight).
class LocalClock {
public:
    virtual ~LocalClock() = default;
    [[nodiscard]] virtual LocalDateTime Now() const = 0;
};

} // namespace wickspin::game
