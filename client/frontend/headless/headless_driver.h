#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <unordered_map>

#include "client/engine/engine.h"

namespace wickspin::frontend {

// Runs an engine with no window: fixed frames of game time, paced `speed` times faster than real
// time (0: as fast as possible), and a line on `out` for every label that appears or changes
// while visible, so what the screens show can be read as text.
class HeadlessDriver {
public:
    struct Settings {
        double frame_seconds = 1.0 / 60;
        double speed = 1;
        double max_game_seconds = 3600; // a run that never ends is cut here
    };
    HeadlessDriver(engine::Engine& engine, std::ostream& out, Settings settings);

    // Ticks until `done` returns true (checked after every frame), the engine asks to quit, or the
    // time limit passes. Returns false when it stopped on the limit.
    bool RunUntil(const std::function<bool()>& done);
    // One frame, and the printing of what changed.
    void Step();

private:
    void PrintChangedLabels();

    engine::Engine& engine_;
    std::ostream& out_;
    Settings settings_;
    struct Shown {
        std::string text;
        std::uint64_t frame = 0;
    };
    // Labels visible in the last frame; one that hides and shows again is printed again.
    std::unordered_map<engine::ObjectId, Shown> shown_;
};

} // namespace wickspin::frontend
