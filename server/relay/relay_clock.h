#pragma once

#include <atomic>
#include <chrono>

namespace wickspin::relay {

// The relay's monotonic time for its rate limits; tests move a manual one instead of sleeping.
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

// Stands still until advanced; safe to read from the relay's threads while a test advances it.
class ManualRelayClock final : public RelayClock {
public:
    time_point now() const override { return time_point(std::chrono::steady_clock::duration(ticks_.load())); }
    void advance(std::chrono::steady_clock::duration by) { ticks_ += by.count(); }

private:
    std::atomic<std::chrono::steady_clock::rep> ticks_{0};
};

} // namespace wickspin::relay
