/*
 * Holds the loop to a grid of due times, sleeping only when the display has not paced the frame,
 * and measures the time between calls after that sleep.
 */
#include "client/frontend/sdl/frame_pacer.h"

#include <algorithm>
#include <thread>

namespace wickspin::frontend {

// The due time builds on `last_` and `period_`, so the members' declaration order matters.
FramePacer::FramePacer(Settings settings, Now now, Sleep sleep)
    : settings_(settings), now_(std::move(now)), sleep_(std::move(sleep)),
      period_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / std::max(settings.frames_per_second, 1.0)))),
      last_(now_()), due_(last_ + period_) {}

void FramePacer::DefaultSleep(Clock::duration duration) { std::this_thread::sleep_for(duration); }

double FramePacer::NextFrame(bool presented, double waited) {
    Clock::time_point now = now_();
    // At 60 frames a second half a period is about 8.3 ms: 16 ms counts as paced, 1 ms does not.
    const bool display_paced = settings_.vsync && presented && now - last_ >= period_ / 2;
    if (!display_paced) {
        if (now < due_) {
            sleep_(due_ - now);
            now = now_();
        }
        // Fell behind by more than a frame: start counting from now rather than racing to catch up.
        due_ = now > due_ + period_ ? now + period_ : due_ + period_;
    }
    const double delta = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return std::clamp(delta, 0.0, settings_.max_delta + std::max(waited, 0.0));
}

} // namespace wickspin::frontend
