#pragma once

#include "client/engine/engine.h"

namespace wickspin::game {

// Lays out "MenuScene", the lobby: both players' name panels, the wait for an opponent with its
// countdown, the start controls, the coins and the tournament banner.
void BuildMenuScene(engine::Engine& engine);

inline constexpr const char* kStartMatchButton = "StartMatchButton";
inline constexpr const char* kPlayComputerButton = "PlayComputerButton";
inline constexpr const char* kLeaveLobbyButton = "LeaveLobbyButton";

} // namespace wickspin::game
