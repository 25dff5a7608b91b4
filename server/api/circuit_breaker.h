#pragma once

#include <cstdint>
#include <mutex>

namespace wickspin::api {

// Stops calling an outside service that keeps failing: after `failures_to_open` failures in a row
// the circuit opens and every call is refused at once for `open_ms`; then one trial call goes
// through (half open), and its outcome closes the circuit or opens it again. Times are the
// caller's monotonic milliseconds.
class CircuitBreaker {
public:
    CircuitBreaker(int failures_to_open, std::int64_t open_ms) : failures_to_open_(failures_to_open), open_ms_(open_ms) {}

    // Whether a call may go out now. A call allowed must be reported with succeeded() or failed().
    [[nodiscard]] bool allow(std::int64_t now_ms);
    void succeeded();
    void failed(std::int64_t now_ms);
    [[nodiscard]] bool open(std::int64_t now_ms) const;

private:
    const int failures_to_open_;
    const std::int64_t open_ms_;
    mutable std::mutex mutex_;
    int failures_in_a_row_ = 0;
    std::int64_t open_until_ms_ = 0;
    bool opened_ = false;
    bool trial_out_ = false;
};

} // namespace wickspin::api
