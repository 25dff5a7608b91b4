#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace wickspin::server {

// Keeps a run of like events (refused connections, failed accepts) to a few log lines: the first
// event is logged at once, later ones at most once per `interval`, each line with the number of
// events that went unlogged before it. Not thread-safe: one accept loop uses it.
class BurstLog {
public:
    using Clock = std::chrono::steady_clock;
    explicit BurstLog(std::chrono::milliseconds interval = std::chrono::seconds(10)) : interval_(interval) {}

    // Counts one event; returns the number of events left unlogged since the last line when this one
    // is to be logged now, else nothing.
    std::optional<std::uint64_t> note(Clock::time_point now = Clock::now());

private:
    std::chrono::milliseconds interval_;
    std::optional<Clock::time_point> last_line_;
    std::uint64_t unlogged_ = 0;
};

} // namespace wickspin::server
