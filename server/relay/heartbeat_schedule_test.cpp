// The heartbeat's timing wheel on a virtual clock: when each connection id comes due.
#include <map>

#include <gtest/gtest.h>

#include "server/relay/heartbeat_schedule.h"

namespace wickspin::relay {
namespace {

using namespace std::chrono_literals;
using time_point = HeartbeatSchedule::time_point;

// With these sizes the wheel has 1000 / 50 + 2 = 22 slots, so its farthest slot begins 1050 ms
// after its first.
constexpr auto slot = 50ms;
constexpr auto reach = 1000ms;
const time_point start{std::chrono::hours(1)};

// Looks every `step` from `from` until `until`; returns when each id was handed out (an id handed
// out twice fails the test).
std::map<std::uint64_t, time_point> look_until(HeartbeatSchedule& schedule, time_point from, time_point until,
                                               std::chrono::milliseconds step) {
    std::map<std::uint64_t, time_point> handed;
    std::vector<std::uint64_t> due;
    for (auto now = from; now <= until; now += step) {
        // take_due appends, so ids from the look before would otherwise count as handed out twice.
        due.clear();
        schedule.take_due(now, due);
        for (const auto id : due) EXPECT_TRUE(handed.emplace(id, now).second) << "id " << id << " handed out twice";
    }
    return handed;
}

TEST(HeartbeatSchedule, an_id_is_handed_out_once_never_before_its_time_and_at_most_a_slot_and_a_look_after) {
    struct Case {
        std::chrono::milliseconds at;   // from the start
        std::chrono::milliseconds step; // between looks
    };
    // The times sit on and around slot borders: 49 ms falls in the first slot and 50 ms in the
    // second. The steps are finer than a slot, equal to it and longer than it. At 333 ms with
    // looks every 120 ms, the slot ends at 350 and the look at 360 finds the id.
    const Case cases[] = {{0ms, 7ms},   {1ms, 7ms},    {49ms, 7ms},   {50ms, 7ms},   {51ms, 7ms},  {333ms, 7ms},
                          {999ms, 7ms}, {1000ms, 7ms}, {1049ms, 7ms}, {333ms, 50ms}, {333ms, 1ms}, {333ms, 120ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at.count() << " ms, looks every " << c.step.count() << " ms");
        HeartbeatSchedule schedule(slot, reach, start);
        schedule.schedule(1, start + c.at);
        EXPECT_EQ(schedule.size(), 1U);
        const auto handed = look_until(schedule, start, start + 3s, c.step);
        ASSERT_EQ(handed.count(1), 1U);
        EXPECT_GE(handed.at(1), start + c.at);
        EXPECT_LT(handed.at(1), start + c.at + slot + c.step);
        EXPECT_EQ(schedule.size(), 0U);
    }
}

TEST(HeartbeatSchedule, times_in_the_past_come_at_the_next_look_and_times_past_the_reach_come_early_not_never) {
    HeartbeatSchedule schedule(slot, reach, start);
    // Empty looks move the first slot on to 500 ms, index 10, so what follows also covers indexes
    // that wrap round.
    look_until(schedule, start, start + 500ms, 10ms); // the wheel has turned
    const auto now = start + 500ms;
    // A past time goes into the current slot, 500 to 550 ms, and comes out when that slot ends.
    schedule.schedule(1, now - 400ms);
    // This one is held to the farthest slot, 1550 to 1600 ms from the start, so it comes 1100 ms
    // after now, long before the time asked for.
    schedule.schedule(2, now + reach + 10s);
    auto handed = look_until(schedule, now, now + reach + 20s, 10ms);
    EXPECT_LE(handed.at(1), now + slot);
    EXPECT_GE(handed.at(2), now + reach);
    EXPECT_LE(handed.at(2), now + reach + 3 * slot);
}

TEST(HeartbeatSchedule, after_a_pause_longer_than_the_reach_everything_waiting_comes_and_new_times_hold_again) {
    HeartbeatSchedule schedule(slot, reach, start);
    for (std::uint64_t id = 1; id <= 100; ++id) schedule.schedule(id, start + std::chrono::milliseconds(id * 10));
    std::vector<std::uint64_t> due;
    const auto after_pause = start + 1h;
    // An hour is far more than the 22 slots cover: one call empties each slot once, then moves the
    // wheel's start to the present instead of stepping through the whole hour.
    schedule.take_due(after_pause, due);
    EXPECT_EQ(due.size(), 100U);
    EXPECT_EQ(schedule.size(), 0U);

    // Had the wheel's start stayed behind, this id would come out too early; it should wait for
    // the slot from 300 to 350 ms after the pause.
    schedule.schedule(101, after_pause + 300ms);
    const auto handed = look_until(schedule, after_pause, after_pause + 2s, 5ms);
    EXPECT_GE(handed.at(101), after_pause + 300ms);
    EXPECT_LT(handed.at(101), after_pause + 300ms + slot + 5ms);
}

TEST(HeartbeatSchedule, many_ids_each_come_once_in_the_order_of_their_slots) {
    HeartbeatSchedule schedule(slot, reach, start);
    std::map<std::uint64_t, time_point> asked;
    for (std::uint64_t id = 0; id < 5000; ++id) {
        // 7919 shares no factor with 1000, so the ids land on every millisecond from 0 to 999,
        // five on each, in scattered order.
        asked[id] = start + std::chrono::milliseconds((id * 7919) % 1000);
        schedule.schedule(id, asked[id]);
    }
    const auto handed = look_until(schedule, start, start + 2s, 20ms);
    // Equal counts, with look_until failing on a repeat, show that no id was lost or doubled.
    ASSERT_EQ(handed.size(), asked.size());
    for (const auto& [id, at] : asked) {
        EXPECT_GE(handed.at(id), at);
        EXPECT_LT(handed.at(id), at + slot + 20ms);
    }
}

} // namespace
} // namespace wickspin::relay
