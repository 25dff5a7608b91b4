#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include "server/common/burst_log.h"

namespace wickspin::server {

// What an accept loop does when accept fails (out of descriptors, EMFILE/ENFILE, or of memory):
// it waits before the next attempt, longer at each failure in a row (25 ms doubling to 1 s), and
// logs the run of failures once (`<role> event=accept_paused`) and its end once
// (`<role> event=accept_resumed`), not each attempt; a long or repeated run adds at most one line
// per 10 s. A success starts the next run from the shortest wait. Used from one accept loop.
class AcceptBackoff {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds first_wait{25};
    static constexpr std::chrono::milliseconds longest_wait{1000};

    explicit AcceptBackoff(std::string role) : role_(std::move(role)) {}

    // After a failed accept: how long to wait before the next one.
    std::chrono::milliseconds failed(const boost::system::error_code& error, Clock::time_point now = Clock::now());
    // After a failed accept: waits on `timer` (the loop's own, on its executor) for the time
    // failed() gives, then calls `accept_again`; not when the wait is cancelled, as at stop.
    template <typename AcceptAgain>
    void retry(const boost::system::error_code& error, boost::asio::steady_timer& timer, AcceptAgain accept_again) {
        timer.expires_after(failed(error));
        timer.async_wait([accept_again = std::move(accept_again)](const boost::system::error_code& wait_error) {
            if (!wait_error) accept_again();
        });
    }
    // After an accept that worked.
    void succeeded(Clock::time_point now = Clock::now());

private:
    std::string role_;
    BurstLog log_;
    std::chrono::milliseconds next_wait_ = first_wait;
    std::optional<Clock::time_point> run_start_; // set while failures run
    std::uint64_t run_failures_ = 0;
    bool run_logged_ = false;
};

} // namespace wickspin::server
