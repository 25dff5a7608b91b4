#pragma once

#include <chrono>

namespace wickspin::relay {

// The relay's monotonic time for its rate limits and its heartbeat; tests move a manual one
// (testsupport/server/manual_relay_clock.h) instead of sleeping.
class RelayClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~RelayClock() = default;
    virtual time_point now() const = 0;
};

class SteadyRelayClock final : public RelayClock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
};

} // namespace wickspin::relay
