#pragma once

#include <atomic>
#include <cstdint>

#include "server/api/clock.h"

namespace wickspin::api {

// The backend's wall time as a test sets it: stands still until advanced, safe to read from the
// backend's threads meanwhile.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t start_ms) : now_(start_ms) {}
    std::int64_t now_ms() const override { return now_.load(); }
    void advance_ms(std::int64_t ms) { now_ += ms; }

private:
    std::atomic<std::int64_t> now_;
};

} // namespace wickspin::api
