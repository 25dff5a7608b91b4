/*
 * Keeps the state of one run of accept failures: failed() opens or extends the run and returns the
 * wait, succeeded() closes it.
 */
#include "server/common/accept_backoff.h"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace wickspin::server {

std::chrono::milliseconds AcceptBackoff::failed(const boost::system::error_code& error, Clock::time_point now) {
    if (!run_start_) {
        run_start_ = now;
        run_failures_ = 0;
        run_logged_ = false;
    }
    ++run_failures_;
    const auto wait = next_wait_;
    // The caller gets the wait from before the doubling: 25, 50, 100, 200, 400, 800, then 1000 ms,
    // since 1600 is capped.
    next_wait_ = std::min(next_wait_ * 2, longest_wait);
    if (const auto unlogged = log_.note(now)) {
        run_logged_ = true;
        spdlog::warn("{} event=accept_paused error=\"{}\" failures={} unlogged={} retry_ms={}", role_, error.message(),
                     run_failures_, *unlogged, wait.count());
    }
    return wait;
}

void AcceptBackoff::succeeded(Clock::time_point now) {
    if (!run_start_) return;
    // A run whose pause was not logged ends without a line too.
    if (run_logged_) {
        const auto paused = std::chrono::duration_cast<std::chrono::milliseconds>(now - *run_start_);
        spdlog::info("{} event=accept_resumed failures={} paused_ms={}", role_, run_failures_, paused.count());
    }
    run_start_.reset();
    next_wait_ = first_wait;
}

} // namespace wickspin::server
