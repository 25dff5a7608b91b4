#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wickspin::relay {

// Connection ids by when the heartbeat should next look at them: a timing wheel of slots one look
// apart, so that each look costs the connections that are due, not every connection the relay holds.
// An id is never handed out before its time and at most one slot after it. Times past the wheel's
// reach are kept in its farthest slot (the heartbeat looks again and puts the id back). Not
// thread-safe: the heartbeat owns it on its strand.
class HeartbeatSchedule {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    // Slots of `slot` each, reaching `reach` past the present; the first slot begins at `start`.
    HeartbeatSchedule(duration slot, duration reach, time_point start);

    // Puts `id` where a look at or after `at` finds it.
    void schedule(std::uint64_t id, time_point at);
    // Appends to `due` every id whose time has come by `now`, each once, earliest slot first.
    void take_due(time_point now, std::vector<std::uint64_t>& due);
    std::size_t size() const { return size_; }

private:
    duration slot_;
    std::vector<std::vector<std::uint64_t>> slots_;
    std::size_t first_ = 0; // the slot that begins at first_start_
    time_point first_start_;
    std::size_t size_ = 0;
};

} // namespace wickspin::relay
