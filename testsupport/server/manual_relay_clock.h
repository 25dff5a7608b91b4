#pragma once

#include <atomic>
#include <chrono>

#include "server/relay/relay_clock.h"

namespace wickspin::relay {

// The relay's time as a test sets it: stands still until advanced, safe to read from the relay's
// threads while a test advances it.
class ManualRelayClock final : public RelayClock {
public:
    time_point now() const override { return time_point(std::chrono::steady_clock::duration(ticks_.load())); }
    void advance(std::chrono::steady_clock::duration by) { ticks_ += by.count(); }

private:
    std::atomic<std::chrono::steady_clock::rep> ticks_{0};
};

} // namespace wickspin::relay
