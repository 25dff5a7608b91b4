#pragma once

#include <chrono>

namespace wickspin::relay {

// How many frames one connection may still send: a token bucket that holds up to `burst` frames
// and refills at `per_second`. The relay refuses a frame when the bucket is empty, so a sender
// that floods limits only itself and never the players it shares a room with.
class FrameBudget {
public:
    using time_point = std::chrono::steady_clock::time_point;

    FrameBudget(double per_second, double burst, time_point now);
    // Takes one frame's token; false when none is left.
    bool take(time_point now);
    double per_second() const { return per_second_; }

private:
    double per_second_;
    double burst_;
    double tokens_;
    time_point refilled_at_;
};

} // namespace wickspin::relay
