// A headless match with its idle frames left out prints what a run of every frame prints.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "client/app/practice_run.h"

namespace wickspin::app {
namespace {

TEST(PracticeRun, leaving_out_idle_frames_prints_the_same_lines_at_the_same_times_as_running_every_frame) {
    for (const std::uint64_t seed : {1U, 7U, 11U, 42U, 1234U}) {
        std::ostringstream fast;
        std::ostringstream every;
        const auto left_out = PlayHeadlessPractice(seed, fast, true);
        const auto all = PlayHeadlessPractice(seed, every, false);
        EXPECT_EQ(fast.str(), every.str()) << "seed " << seed;
        EXPECT_TRUE(all.verdict == "win" || all.verdict == "loss") << "seed " << seed;
        EXPECT_GT(left_out.frames_left_out, 0U) << "seed " << seed;
        EXPECT_EQ(left_out.frames_run + left_out.frames_left_out, all.frames_run) << "seed " << seed;
    }
}

} // namespace
} // namespace wickspin::app
