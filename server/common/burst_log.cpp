/*
 * Lets an event through once the interval since the last logged one has passed, and otherwise only
 * counts it.
 */
#include "server/common/burst_log.h"

namespace wickspin::server {

std::optional<std::uint64_t> BurstLog::note(Clock::time_point now) {
    if (last_line_ && now - *last_line_ < interval_) {
        ++unlogged_;
        return std::nullopt;
    }
    last_line_ = now;
    const auto unlogged = unlogged_;
    unlogged_ = 0;
    return unlogged;
}

} // namespace wickspin::server
