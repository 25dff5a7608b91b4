#pragma once

#include <chrono>
#include <functional>

namespace wickspin::frontend {

// Paces the window loop: sleeps to the next frame when the display does not (no vsync), and tells
// the real time each frame took.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    struct Settings {
        double frames_per_second = 60;
        bool vsync = false;      // presents already wait for the display: measure only
        double max_delta = 0.25; // a stall (a dragged window, a debugger) counts as this at most
    };
    using Now = std::function<Clock::time_point()>;
    using Sleep = std::function<void(Clock::duration)>;

    explicit FramePacer(Settings settings, Now now = Clock::now, Sleep sleep = DefaultSleep);

    // Waits until the next frame is due and returns the seconds since the previous call (since
    // construction for the first). `presented`: the frame before was shown, so with vsync the
    // display paced it already (a present that came back at once, vsync not honoured, did not).
    // `waited`: real seconds the loop chose to wait for input first, which count in full on top of
    // `max_delta` (a timed wait after a still screen must come due).
    double NextFrame(bool presented = true, double waited = 0);

private:
    static void DefaultSleep(Clock::duration duration);

    Settings settings_;
    Now now_;
    Sleep sleep_;
    Clock::duration period_;
    Clock::time_point last_;
    Clock::time_point due_;
};

} // namespace wickspin::frontend
