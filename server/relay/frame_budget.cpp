/*
 * Refills on demand instead of by timer: each take first credits the time since the last refill,
 * up to the burst, then spends one whole token if there is one.
 */
#include "server/relay/frame_budget.h"

#include <algorithm>

namespace wickspin::relay {

FrameBudget::FrameBudget(double per_second, double burst, time_point now)
    : per_second_(per_second), burst_(burst), tokens_(burst), refilled_at_(now) {}

bool FrameBudget::take(time_point now) {
    // At 10 frames a second, 250 ms adds 2.5 tokens; the half left over stays for later calls.
    if (now > refilled_at_) {
        const std::chrono::duration<double> elapsed = now - refilled_at_;
        tokens_ = std::min(burst_, tokens_ + elapsed.count() * per_second_);
        refilled_at_ = now;
    }
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

} // namespace wickspin::relay
