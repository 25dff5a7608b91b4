#include "server/relay/heartbeat_schedule.h"

#include <algorithm>

namespace wickspin::relay {

HeartbeatSchedule::HeartbeatSchedule(duration slot, duration reach, time_point start)
    : slot_(std::max(slot, duration(1))),
      // One slot more than the reach covers, so that a time `reach` ahead still has a slot of its own.
      slots_(static_cast<std::size_t>((std::max(reach, duration(0)) + slot_ - duration(1)) / slot_) + 2), first_start_(start) {}

void HeartbeatSchedule::schedule(std::uint64_t id, time_point at) {
    // A slot is handed out once it has ended, so an id goes in the slot holding `at`.
    const auto ahead = at <= first_start_ ? 0 : static_cast<std::size_t>((at - first_start_) / slot_);
    const auto offset = std::min(ahead, slots_.size() - 1);
    slots_[(first_ + offset) % slots_.size()].push_back(id);
    ++size_;
}

void HeartbeatSchedule::take_due(time_point now, std::vector<std::uint64_t>& due) {
    for (std::size_t taken = 0; first_start_ + slot_ <= now; ++taken) {
        if (taken == slots_.size()) {
            // Every slot is empty now: after a long pause the wheel starts again from the present.
            first_start_ = now - (now - first_start_) % slot_;
            break;
        }
        auto& slot = slots_[first_];
        due.insert(due.end(), slot.begin(), slot.end());
        size_ -= slot.size();
        slot.clear(); // keeps its capacity: the slot fills again one turn later
        first_ = (first_ + 1) % slots_.size();
        first_start_ += slot_;
    }
}

} // namespace wickspin::relay
