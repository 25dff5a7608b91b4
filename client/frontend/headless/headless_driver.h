#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "client/engine/engine.h"
#include "client/engine/text.h"

namespace wickspin::frontend {

// Runs an engine with no window: fixed frames of game time, paced `speed` times faster than real
// time (0: as fast as possible), and a line on `out` for every label that appears or changes
// while visible, so what the screens show can be read as text.
//
// At speed 0 the frames in which nothing would happen but the counting of time (the engine's
// IdleUntil) are counted without being run, straight on to the next due wait; the printed lines and
// their times are those of a run of every frame. `done` is not asked in those frames, so a condition
// that waits on the clock asks the engine for its frame (Engine::RequestFrameAt).
class HeadlessDriver {
public:
    struct Settings {
        double frame_seconds = 1.0 / 60;
        double speed = 1;
        double max_game_seconds = 3600;    // a run that never ends is cut here
        bool leave_out_idle_frames = true; // at speed 0; off: every frame is run
    };
    HeadlessDriver(engine::Engine& engine, std::ostream& out, Settings settings);

    // Ticks until `done` returns true (checked after every frame run), the engine asks to quit, or the
    // time limit passes. Returns false when it stopped on the limit.
    bool RunUntil(const std::function<bool()>& done);
    // One frame, and the printing of what changed.
    void Step();
    // Frames run and frames left out so far.
    [[nodiscard]] std::uint64_t frames_run() const { return frames_run_; }
    [[nodiscard]] std::uint64_t frames_left_out() const { return frames_left_out_; }

private:
    void LeaveOutIdleFrames(double first_time);
    void FindLabels();
    void PrintChangedLabels();

    engine::Engine& engine_;
    std::ostream& out_;
    Settings settings_;
    // The labels of the visible objects, in the order they are printed, as found at tree revision
    // `labels_revision_`; what each showed in the last frame looked at.
    struct Label {
        engine::ObjectId id;
        const engine::Text* text = nullptr;
        std::string shown;
        bool visible = false; // shown (with a text) in the last frame looked at
    };
    std::vector<Label> labels_;
    std::uint64_t labels_revision_ = 0;
    std::vector<const engine::GameObject*> stack_;
    std::uint64_t frames_run_ = 0;
    std::uint64_t frames_left_out_ = 0;
};

} // namespace wickspin::frontend
