#pragma once

#include <optional>
#include <string>

#include "client/engine/engine.h"

namespace wickspin::app {

// A player that presses every control it is offered in turn (the spin button when it bats), and
// reads the verdict off the result popup. Used headless by bots and tests.
class AutoPlayer {
public:
    explicit AutoPlayer(engine::Engine& engine) : engine_(engine) {}
    // Looks at the screen once; call after every frame.
    void Act();
    // "win" or "loss" once the result popup shows one.
    [[nodiscard]] std::optional<std::string> Verdict() const;

private:
    engine::Engine& engine_;
    // Game time of the last press, until the spin it asked for has started.
    double pressed_at_ = -1;
};

} // namespace wickspin::app
