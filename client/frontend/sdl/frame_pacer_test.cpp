#include <vector>

#include <gtest/gtest.h>

#include "client/frontend/sdl/frame_pacer.h"

namespace wickspin::frontend {
namespace {

using Clock = FramePacer::Clock;
using std::chrono::milliseconds;

// A clock that moves only when the pacer sleeps or the test says work took time.
struct FakeTime {
    Clock::time_point now{};
    std::vector<Clock::duration> sleeps;
    FramePacer Pacer(FramePacer::Settings settings) {
        return FramePacer(
            settings, [this] { return now; },
            [this](Clock::duration d) {
                sleeps.push_back(d);
                now += d;
            });
    }
};

TEST(FramePacer, without_vsync_a_quick_frame_sleeps_to_the_next_sixtieth) {
    FakeTime time;
    FramePacer pacer = time.Pacer({60, false, 0.25});
    time.now += milliseconds(4); // the frame's own work
    const double delta = pacer.NextFrame();
    ASSERT_EQ(time.sleeps.size(), 1U);
    EXPECT_NEAR(std::chrono::duration<double>(time.sleeps[0]).count(), 1.0 / 60 - 0.004, 1e-6);
    EXPECT_NEAR(delta, 1.0 / 60, 1e-6);
    // Steady frames stay on the grid rather than drifting by the work each one does.
    time.now += milliseconds(10);
    EXPECT_NEAR(pacer.NextFrame(), 1.0 / 60, 1e-6);
}

TEST(FramePacer, a_slow_frame_is_measured_and_not_made_up_by_racing) {
    FakeTime time;
    FramePacer pacer = time.Pacer({60, false, 0.25});
    time.now += milliseconds(100);
    EXPECT_NEAR(pacer.NextFrame(), 0.1, 1e-6);
    EXPECT_TRUE(time.sleeps.empty());
    // The next quick frame waits a whole period again instead of running at once.
    time.now += milliseconds(1);
    EXPECT_NEAR(pacer.NextFrame(), 1.0 / 60, 1e-6);
}

TEST(FramePacer, a_stall_counts_as_the_longest_delta_only) {
    FakeTime time;
    FramePacer pacer = time.Pacer({60, false, 0.25});
    time.now += std::chrono::seconds(5);
    EXPECT_DOUBLE_EQ(pacer.NextFrame(), 0.25);
}

TEST(FramePacer, with_vsync_a_frame_the_display_paced_is_only_measured) {
    FakeTime time;
    FramePacer pacer = time.Pacer({60, true, 0.25});
    time.now += milliseconds(16); // the present waited for the display
    EXPECT_NEAR(pacer.NextFrame(), 0.016, 1e-6);
    EXPECT_TRUE(time.sleeps.empty());
}

// Vsync paces only what is presented: a frame left undrawn (a still screen), or a present that came
// back at once (a display that does not honour vsync), sleeps to the next sixtieth rather than spin.
TEST(FramePacer, with_vsync_a_frame_not_paced_by_the_display_sleeps_to_the_next_sixtieth) {
    for (const bool presented : {false, true}) {
        SCOPED_TRACE(presented ? "a present that came back at once" : "nothing presented");
        FakeTime time;
        FramePacer pacer = time.Pacer({60, true, 0.25});
        time.now += milliseconds(1);
        EXPECT_NEAR(pacer.NextFrame(presented), 1.0 / 60, 1e-6);
        ASSERT_EQ(time.sleeps.size(), 1U);
    }
}

// A loop that chose to wait for input (nothing due for three seconds) gets the whole wait as the
// frame's time, so the timed wait it waited for comes due; a stall of its own still counts as 0.25.
TEST(FramePacer, a_chosen_wait_counts_in_full) {
    FakeTime time;
    FramePacer pacer = time.Pacer({60, false, 0.25});
    time.now += std::chrono::seconds(3);
    EXPECT_NEAR(pacer.NextFrame(false, 3), 3, 1e-6);
    time.now += std::chrono::seconds(5);
    EXPECT_DOUBLE_EQ(pacer.NextFrame(false, 0), 0.25);
}

} // namespace
} // namespace wickspin::frontend
