#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace wickspin::app {

// What a whole headless match against the computer came to.
struct PracticeRun {
    std::string verdict; // "win", "loss", or "none" when the match did not end
    std::uint64_t frames_run = 0;
    std::uint64_t frames_left_out = 0;
};

// Plays a match against the computer headless with the clock as fast as the machine goes, as
// `wickspin --headless --practice --speed 0 --seed SEED` does, and writes what it prints to `out`:
// the error-level log lines, the labels and the verdict. With `leave_out_idle_frames` false every
// frame is run. The match is played on a thread of its own, since a device's game record is per
// thread.
PracticeRun PlayHeadlessPractice(std::uint64_t seed, std::ostream& out, bool leave_out_idle_frames = true);

} // namespace wickspin::app
