#pragma once

#include <chrono>

#include "client/game/platform/local_clock.h"

namespace wickspin::app {

// The device's wall clock in the time zone the system is set to (TZ, or /etc/localtime).
class SystemLocalClock final : public game::LocalClock {
public:
    [[nodiscard]] game::LocalDateTime Now() const override { return At(std::chrono::system_clock::now()); }
    // The local date and time of an instant.
    [[nodiscard]] static game::LocalDateTime At(std::chrono::system_clock::time_point instant);
};

} // namespace wickspin::app
