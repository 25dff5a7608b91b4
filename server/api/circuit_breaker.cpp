/*
 * Holds the circuit's state under one mutex: allow decides whether a call goes out, and the
 * outcome reported through succeeded or failed decides what later callers are told.
 */
#include "server/api/circuit_breaker.h"

namespace wickspin::api {

bool CircuitBreaker::allow(std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    if (!opened_) return true;
    // Half open: one trial at a time tells whether the service is back.
    if (now_ms < open_until_ms_ || trial_out_) return false;
    trial_out_ = true;
    return true;
}

void CircuitBreaker::succeeded() {
    std::lock_guard lock(mutex_);
    failures_in_a_row_ = 0;
    opened_ = false;
    trial_out_ = false;
}

void CircuitBreaker::failed(std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    ++failures_in_a_row_;
    if (trial_out_ || failures_in_a_row_ >= failures_to_open_) {
        opened_ = true;
        // A failure at 10 with open_ms_ 1000 gives 1010, the first moment a trial may go.
        open_until_ms_ = now_ms + open_ms_;
    }
    trial_out_ = false;
}

bool CircuitBreaker::open(std::int64_t now_ms) const {
    std::lock_guard lock(mutex_);
    return opened_ && (now_ms < open_until_ms_ || trial_out_);
}

} // namespace wickspin::api
