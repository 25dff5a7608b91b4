#pragma once

#include "client/game/platform/local_clock.h"

namespace wickspin::app {

// The device's local date and time as the browser tells it (its time zone).
class BrowserLocalClock final : public game::LocalClock {
public:
    [[nodiscard]] game::LocalDateTime Now() const override;
};

} // namespace wickspin::app
